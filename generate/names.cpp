// The names a data file may take: what both assemblers and C accept as a name, and not a word
// that the languages, the C library or the 68000 assembler already give a meaning. A file's own
// name is made into one, with a suffix when it is such a word.
#include <algorithm>
#include <cstring>
#include <string>

#include "dc_text.hpp"
#include "files.hpp"
#include "streams.hpp"

namespace {

// The tables are laid out a line of names at a time.
// clang-format off
// Sorted, for a binary search. The keywords of C (to C23) and C++ (to C++20).
const char* const keywords[] = {
    "_Alignas", "_Alignof", "_Atomic", "_BitInt", "_Bool", "_Complex", "_Decimal128", "_Decimal32", "_Decimal64",
    "_Generic", "_Imaginary", "_Noreturn", "_Pragma", "_Static_assert", "_Thread_local", "alignas", "alignof", "and",
    "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case", "catch", "char", "char16_t", "char32_t",
    "char8_t", "class", "co_await", "co_return", "co_yield", "compl", "concept", "const", "const_cast", "consteval",
    "constexpr", "constinit", "continue", "decltype", "default", "delete", "do", "double", "dynamic_cast", "else",
    "enum", "explicit", "export", "extern", "false", "float", "for", "friend", "goto", "if", "inline", "int", "long",
    "mutable", "namespace", "new", "noexcept", "not", "not_eq", "nullptr", "operator", "or", "or_eq", "private",
    "protected", "public", "register", "reinterpret_cast", "requires", "restrict", "return", "short", "signed",
    "sizeof", "static", "static_assert", "static_cast", "struct", "switch", "template", "this", "thread_local",
    "throw", "true", "try", "typedef", "typeid", "typename", "typeof", "typeof_unqual", "union", "unsigned", "using",
    "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq",
};

// What the C and POSIX headers declare at file scope (objects, functions, macros, types) that a
// data file could be named after: a program that includes them and the data would not build, or
// would read the data where it meant the library's.
const char* const library_names[] = {
    "BUFSIZ", "EOF", "FILE", "NULL", "abort", "abs", "accept", "access", "acos", "alarm", "asctime", "asin",
    "assert", "atan", "atan2", "atexit", "atof", "atoi", "atol", "basename", "bind", "bsearch", "bzero", "calloc",
    "cbrt", "ceil", "chdir", "chmod", "chown", "chroot", "clock", "close", "closedir", "connect", "cos", "cosh",
    "creat", "crypt", "ctime", "daylight", "difftime", "dirname", "div", "dup", "dup2", "encrypt", "environ", "erf",
    "erfc", "errno", "execl", "execle", "execlp", "execv", "execve", "execvp", "exit", "exp", "exp2", "expm1", "fabs",
    "fclose", "fcntl", "fdopen", "feof", "ferror", "fflush", "ffs", "fgetc", "fgets", "fileno", "floor", "fma",
    "fmax", "fmin", "fmod", "fopen", "fork", "fprintf", "fputc", "fputs", "fread", "free", "freopen", "frexp",
    "fscanf", "fseek", "fstat", "fsync", "ftell", "ftime", "fwrite", "gamma", "getc", "getchar", "getcwd", "getenv",
    "getopt", "getpid", "gets", "getuid", "glob", "gmtime", "hypot", "index", "ioctl", "isalnum", "isalpha",
    "isatty", "isdigit", "islower", "isspace", "isupper", "j0", "j1", "jn", "kill", "labs", "ldexp", "lgamma", "link",
    "listen", "localtime", "log", "log10", "log1p", "log2", "longjmp", "lrand48", "lseek", "lstat", "main", "malloc",
    "memchr", "memcmp", "memcpy", "memmove", "memset", "mkdir", "mktime", "mmap", "modf", "nan", "nice", "open",
    "opendir", "optarg", "opterr", "optind", "optopt", "pause", "perror", "pipe", "poll", "popen", "pow", "printf",
    "putc", "putchar", "putenv", "puts", "qsort", "raise", "rand", "random", "read", "readdir", "readlink",
    "realloc", "recv", "remove", "rename", "rewind", "rindex", "rint", "rmdir", "round", "sbrk", "scanf", "select",
    "send", "setjmp", "setlocale", "setvbuf", "signal", "signgam", "sin", "sinh", "sleep", "socket", "sprintf",
    "sqrt", "srand", "srandom", "sscanf", "stat", "stderr", "stdin", "stdout", "strcat", "strchr", "strcmp",
    "strcpy", "strdup", "strerror", "strlen", "strncmp", "strncpy", "strstr", "strtod", "strtok", "strtol", "swab",
    "symlink", "sync", "sysconf", "system", "tan", "tanh", "time", "times", "timezone", "tmpfile", "tolower",
    "toupper", "trunc", "truncate", "tzname", "tzset", "umask", "uname", "ungetc", "unlink", "usleep", "utime",
    "vfork", "wait", "write", "y0", "y1", "yn",
};

// The names the GNU assembler takes as a register of the 68000 family, in any case, when a
// register needs no % (--register-prefix-optional, the classic syntax).
const char* const registers[] = {
    "a0", "a0l", "a0u", "a1", "a1l", "a1u", "a2", "a2l", "a2u", "a3", "a3l", "a3u", "a4", "a4l", "a4u", "a5", "a5l",
    "a5u", "a6", "a6l", "a6u", "a7", "a7l", "a7u", "ac", "ac0", "ac1", "acc", "acc0", "acc1", "acc2", "acc3",
    "accext01", "accext23", "acr0", "acr1", "acr2", "acr3", "acr4", "acr5", "acr6", "acr7", "asid", "bac0", "bac1",
    "bac2", "bac3", "bac4", "bac5", "bac6", "bac7", "bad0", "bad1", "bad2", "bad3", "bad4", "bad5", "bad6", "bad7",
    "bc", "buscr", "caar", "cac", "cacr", "cal", "cc", "ccr", "cop0", "cop1", "cop2", "cop3", "cop4", "cop5", "cop6",
    "cop7", "crp", "d0", "d0l", "d0u", "d1", "d1l", "d1u", "d2", "d2l", "d2u", "d3", "d3l", "d3u", "d4", "d4l", "d4u",
    "d5", "d5l", "d5u", "d6", "d6l", "d6u", "d7", "d7l", "d7u", "dc", "dfc", "dfcr", "drp", "dtt0", "dtt1",
    "edrambar", "fp", "fp0", "fp1", "fp2", "fp3", "fp4", "fp5", "fp6", "fp7", "fpc", "fpcr", "fpi", "fpiar", "fps",
    "fpsr", "ic", "isp", "itt0", "itt1", "macsr", "mask", "mbar", "mbar0", "mbar1", "mbar2", "mbb", "mbo", "mmubar",
    "mmusr", "mpcr", "msp", "nc", "pc", "pcr", "pcsr", "psr", "rambar", "rambar0", "rambar1", "rombar", "rombar0",
    "rombar1", "scc", "secmbar", "sfc", "sfcr", "sp", "sr", "srp", "ssp", "tc", "tcr", "tt0", "tt1", "urp", "usp",
    "val", "vbr", "za0", "za1", "za2", "za3", "za4", "za5", "za6", "za7", "zd0", "zd1", "zd2", "zd3", "zd4", "zd5",
    "zd6", "zd7", "zpc",
};

// clang-format on

template <std::size_t N> bool listed(const char* const (&table)[N], const std::string& name)
{
    return std::binary_search(std::begin(table), std::end(table), name.c_str(),
                              [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
}

bool name_character(char c, bool first)
{
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    return letter || (!first && c >= '0' && c <= '9');
}

}  // namespace

bool is_data_name(const std::string& name)
{
    if (name.empty() || name.size() > 63)
        return false;
    for (std::size_t i = 0; i < name.size(); i++)
        if (!name_character(name[i], i == 0))
            return false;
    return true;
}

const char* taken_name(const std::string& name)
{
    std::string lower = name;
    for (char& c : lower)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (listed(keywords, name))
        return "a keyword of C or C++";
    if (listed(library_names, name))
        return "a name the C library declares";
    if (listed(registers, lower))
        return "a 68000 register to the assembler";
    return nullptr;
}

std::string data_name_of(const char* path)
{
    const char* base = last_part(path, "/\\");
    std::string name;
    if (*base == '\0' || (*base >= '0' && *base <= '9'))
        name.push_back('_');
    for (const char* p = base; *p != '\0' && name.size() < 63; p++)
        name.push_back(name_character(*p, false) ? *p : '_');
    return name;
}

std::string safe_data_name(const std::string& name)
{
    return taken_name(name) != nullptr ? name + "_data" : name;
}
