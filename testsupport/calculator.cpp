// The tests' calculator: calcrun with --planes, its PNG read back by ImageMagick.
#include "calculator.hpp"

#include <cstdio>
#include <filesystem>

#include "kit_test.hpp"

namespace fs = std::filesystem;

namespace {

// Runs a program under calcrun and turns the two pictures it leaves, the planes and the shot, into
// pixels and sizes for a test. calculator_missing names the first tool or file that is absent, so
// it belongs before run_on_calculator, which looks up the converter by the same search and does
// not test whether it was found. A run that fails returns early with failure set, and the fields
// filled by then stay as they are.
std::string found(const char* program)
{
    for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"})
        if (fs::exists(fs::path(dir) / program))
            return (fs::path(dir) / program).string();
    return "";
}

}  // namespace

std::string calculator_missing()
{
    for (const char* program : {"tiemu", "Xvfb", "xdotool", "convert-im6.q16"})
        if (found(program).empty())
            return std::string(program) + " (tiemu, xvfb, xdotool, imagemagick)";
    if (!fs::exists("/usr/share/tiemu/pedrom/pedrom9x.tib"))
        return "/usr/share/tiemu/pedrom/pedrom9x.tib (tiemu)";
    return "";
}

CalculatorRun run_on_calculator(Calculator model, const std::string& program, const std::vector<std::string>& files,
                                const std::string& keys, const std::vector<std::string>& options)
{
    CalculatorRun result;
    TempDir dir;
    // Indexed by the enumerator's value, so the order here has to follow that of Calculator.
    const char* names[] = {"89", "92p", "v200"};
    std::vector<std::string> args = {std::string("--model=") + names[static_cast<int>(model)],
                                     "--planes=" + dir / "planes.png", "--shot=" + dir / "shot.png", "--timeout=600"};
    if (!keys.empty())
        args.push_back("--keys=" + keys);
    // Options go before the program and its files after it.
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(program);
    args.insert(args.end(), files.begin(), files.end());
    const RunResult r = run_native(CALCRUN_PATH, args);
    if (r.status != 0) {
        result.failure = "calcrun: status " + std::to_string(r.status) + ": " + r.err;
        return result;
    }
    const std::string png = dir / "planes.png";
    const RunResult size = run_native(found("convert-im6.q16"), {png, "-format", "%w %h", "info:"});
    const RunResult shot = run_native(found("convert-im6.q16"), {dir / "shot.png", "-depth", "8", "gray:-"});
    // Both numbers must be read, because width divides the pixel count at the end. The two error
    // texts are joined, as either conversion may have failed.
    if (std::sscanf(size.out.c_str(), "%u %u", &result.width, &result.height) != 2 || shot.status != 0) {
        result.failure = "the planes' picture or the shot cannot be read: " + size.err + shot.err;
        return result;
    }
    result.png = read_file(png);
    const RunResult gray = run_native(found("convert-im6.q16"), {png, "-depth", "8", "gray:-"});
    // The cast matters where char is signed: a light level such as 200 would otherwise be negative
    // and count as dark.
    for (const char level : gray.out)
        result.pixels.push_back(static_cast<unsigned char>(level) < 128 ? 1 : 0);
    result.shot.assign(shot.out.begin(), shot.out.end());
    // The planes' picture is one plane high, or two; the shot one.
    const std::size_t size_shown = result.shot.size();
    // The zero test comes first to keep the divisions valid. A shot of 240 x 128 has 30720 pixels,
    // so the planes' picture may have 30720 or 61440.
    if (size_shown == 0 || result.pixels.size() % size_shown != 0 || result.pixels.size() / size_shown > 2) {
        result.failure = "the planes' picture has " + std::to_string(result.pixels.size()) + " pixels, the shot " +
                         std::to_string(size_shown);
        return result;
    }
    // The height read earlier covers both planes when they are stacked; this makes it one plane's,
    // such as 30720 / 240 = 128, while pixels keeps both.
    result.height = static_cast<unsigned>(size_shown / result.width);
    return result;
}
