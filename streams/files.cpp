// Files and their names as every program takes them: the wide command line on Windows, paths and
// their parts, the same-file tests, inputs read whole, and the checked close of an output.
#include "files.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#endif

#ifdef _WIN32
// The CRT's own reading of the wide command line, by the rules that gave argv.
struct StartupInfo {
    int new_mode;
};
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env, int glob, StartupInfo* info);

static std::wstring wide_text(const char* text)
{
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide.data(), length);
    wide.pop_back();
    return wide;
}

static std::string utf8_text(const wchar_t* wide)
{
    const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return std::string();
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, text.data(), length, nullptr, nullptr);
    text.pop_back();
    return text;
}

char** program_arguments(int argc, char** argv)
{
    int count = 0;
    wchar_t** wide = nullptr;
    wchar_t** environment = nullptr;
    StartupInfo info = {0};
    if (__wgetmainargs(&count, &wide, &environment, 0, &info) != 0 || count != argc)
        return argv;
    static std::vector<std::string> texts;
    static std::vector<char*> words;
    for (int i = 0; i < count; i++)
        texts.push_back(utf8_text(wide[i]));
    for (auto& text : texts)
        words.push_back(text.data());
    words.push_back(nullptr);
    return words.data();
}

std::FILE* open_file(const char* path, const char* mode)
{
    const std::wstring wide_path = wide_text(path);
    if (wide_path.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    return _wfopen(wide_path.c_str(), wide_text(mode).c_str());
}

std::filesystem::path file_path(const char* path)
{
    return std::filesystem::path(wide_text(path));
}
#else
char** program_arguments(int, char** argv)
{
    return argv;
}

std::FILE* open_file(const char* path, const char* mode)
{
    return std::fopen(path, mode);
}

std::filesystem::path file_path(const char* path)
{
    return std::filesystem::path(path);
}
#endif

const char* last_part(const char* path, const char* separators)
{
    const char* part = path;
    for (const char* p = path; *p != '\0'; p++)
        if (std::strchr(separators, *p) != nullptr)
            part = p + 1;
    return part;
}

bool overwrites_input(const char* input_path, const char* output_path)
{
    std::error_code error;
    const std::filesystem::path input = file_path(input_path);
    return std::filesystem::is_regular_file(input, error) &&
           std::filesystem::equivalent(input, file_path(output_path), error);
}

// Where creating a file by this name puts it: the path made absolute, a dangling link followed to
// the name it points at, and the folders' links resolved.
static std::filesystem::path creation_path(std::filesystem::path path, std::error_code& error)
{
    path = std::filesystem::absolute(path, error);
    for (int hops = 0; hops < 40 && std::filesystem::is_symlink(std::filesystem::symlink_status(path, error)); hops++)
        path = path.parent_path() / std::filesystem::read_symlink(path, error);
    return std::filesystem::weakly_canonical(path, error);
}

#ifdef _WIN32
// Two paths that name one file to Windows, which takes names in any case: each folder by its long
// name (not its 8.3 one), and the names compared as the file system compares them.
static bool one_windows_name(const std::filesystem::path& a, const std::filesystem::path& b)
{
    const auto long_form = [](const std::filesystem::path& path) {
        std::wstring folder = path.parent_path().wstring();
        const DWORD length = GetLongPathNameW(folder.c_str(), nullptr, 0);
        if (length != 0) {
            std::wstring expanded(length, L'\0');
            if (GetLongPathNameW(folder.c_str(), expanded.data(), length) == length - 1) {
                expanded.pop_back();
                folder = expanded;
            }
        }
        return (std::filesystem::path(folder) / path.filename()).wstring();
    };
    const std::wstring long_a = long_form(a), long_b = long_form(b);
    return CompareStringOrdinal(long_a.c_str(), static_cast<int>(long_a.size()), long_b.c_str(),
                                static_cast<int>(long_b.size()), TRUE) == CSTR_EQUAL;
}
#endif

bool names_one_file(const char* path, const char* other_path)
{
    std::error_code error;
    const std::filesystem::path a = file_path(path), b = file_path(other_path);
    const bool a_exists = std::filesystem::exists(a, error), b_exists = std::filesystem::exists(b, error);
    if (a_exists && b_exists)
        return std::filesystem::equivalent(a, b, error);
    if (a_exists || b_exists)
        return false;
    std::error_code error_a, error_b;
    const std::filesystem::path created_a = creation_path(a, error_a), created_b = creation_path(b, error_b);
#ifdef _WIN32
    return !error_a && !error_b && one_windows_name(created_a, created_b);
#else
    return !error_a && !error_b && created_a == created_b;
#endif
}

int close_output(std::FILE* out)
{
    // fclose can report success when an earlier buffered write already failed.
    int error = 0;
    if (std::fflush(out) != 0)
        error = errno != 0 ? errno : EIO;
    else if (std::ferror(out))
        error = EIO;
    if (std::fclose(out) != 0 && error == 0)
        error = errno != 0 ? errno : EIO;
    return error;
}

int read_file_up_to(const char* path, std::size_t most, Bytes& data)
{
    data.clear();
    std::FILE* in = open_file(path, "rb");
    if (in == nullptr)
        return errno != 0 ? errno : EIO;
    std::error_code ignored;
    const std::filesystem::path file = file_path(path);
    std::size_t expected = 0;
    if (std::filesystem::is_regular_file(file, ignored))
        expected = static_cast<std::size_t>(std::filesystem::file_size(file, ignored));
    const int error = read_stream_up_to(in, expected, most, data);
    std::fclose(in);
    return error;
}

int read_stream_up_to(std::FILE* in, std::size_t expected, std::size_t most, Bytes& data)
{
    data.clear();
    std::size_t step = std::max<std::size_t>(1 << 16, std::min(expected, most));
    errno = 0;
    for (bool more = true; more && data.size() < most; step *= 2) {
        const std::size_t at = data.size();
        data.resize(std::min(at + step, most));
        const std::size_t got = std::fread(data.data() + at, 1, data.size() - at, in);
        data.resize(at + got);
        // Whole: one byte more, read aside, says whether there is more, so that a file read at
        // its length in one step does not make the buffer grow to find its end.
        unsigned char next = 0;
        more = data.size() == at + step && data.size() < most && std::fread(&next, 1, 1, in) == 1;
        if (more)
            data.push_back(next);
    }
    return std::ferror(in) ? (errno != 0 ? errno : EIO) : 0;
}

void reserve_output(std::FILE* out, std::size_t size)
{
#if defined(__linux__)
    // ext4 writes out, at the close, an output that the open emptied and whose blocks wait to be
    // taken; with them taken now there is nothing to write out then. The size stays as it is.
    const int kept = errno;
    if (size > 0)
        (void)fallocate(fileno(out), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
    errno = kept;
#else
    (void)out;
    (void)size;
#endif
}

int write_and_close(std::FILE* out, const void* data, std::size_t size)
{
    reserve_output(out, size);
    errno = 0;
    const bool wrote = std::fwrite(data, 1, size, out) == size;
    const int write_error = wrote ? 0 : errno != 0 ? errno : EIO;
    const int close_error = close_output(out);
    return write_error != 0 ? write_error : close_error;
}

std::string extension_of(const std::string& path)
{
    const std::string name = last_part(path.c_str(), "/\\");
    const std::size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? "" : name.substr(dot);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

std::string beside(const std::string& file, const std::string& name)
{
    if (!name.empty() && (name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':')))
        return name;
    const std::size_t slash = file.find_last_of("/\\");
    return slash == std::string::npos ? name : file.substr(0, slash + 1) + name;
}
