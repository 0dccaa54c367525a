// PedroM, the free operating system of Debian's tiemu package, as TiEmu takes it: its image wrapped
// as an operating system upgrade (TiEmu's library blanks a bare image's header after its first zero
// byte and keeps to its setup wizard), and TiEmu's own converted image set to the first hardware.
#pragma once

#include <string>

#include "script.hpp"
#include "streams.hpp"

// The folder of PedroM's images.
constexpr char pedrom_folder[] = "/usr/share/tiemu/pedrom";

// The image wrapped as the model's upgrade (.89u, .9xu, .v2u): the 78 bytes of its header, then
// the image.
Bytes pedrom_upgrade(const ModelInfo& model, const Bytes& image);

// TiEmu's converted image (its "TiEmu img" file) set to HW1: the header's hardware byte, and in the
// ROM's hardware parameter block the revisions 0 and the gate array 1. The reason it cannot be,
// or empty.
std::string set_first_hardware(Bytes& converted);
