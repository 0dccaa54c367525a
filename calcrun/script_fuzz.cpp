// Fuzzes the key script's reader: whatever the text, each model's script is refused with a reason
// or made of steps that each hold what their kind needs.
#include <cstdint>
#include <string>

#include "fuzz_check.hpp"
#include "script.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const Model model : {Model::ti89, Model::ti92_plus, Model::v200}) {
        const Script script = parse_script(text, model);
        FUZZ_CHECK(script.refusal.empty() || script.steps.empty());
        for (const Step& step : script.steps) {
            FUZZ_CHECK(!step.text.empty() && step.text.find(' ') == std::string::npos);
            if (step.kind == Step::press || step.kind == Step::hold)
                FUZZ_CHECK(!step.keysym.empty() && step.count >= 1);
            if (step.kind == Step::shot)
                FUZZ_CHECK(step.file.size() > 4);
        }
    }
    return 0;
}
