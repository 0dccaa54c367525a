<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.8" tiledversion="1.8.2" name="world" tilewidth="16" tileheight="16" tilecount="56" columns="8">
 <image source="world-tiles.png" width="128" height="112"/>
 <tile id="54">
  <properties>
   <property name="solid" type="int" value="1"/>
  </properties>
 </tile>
 <tile id="55">
  <properties>
   <property name="value" type="int" value="10"/>
  </properties>
 </tile>
</tileset>
