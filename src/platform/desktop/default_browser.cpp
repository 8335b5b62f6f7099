/*
 * Builds the argument list that opens an address in the default browser, or a file in the default
 * text editor, with no shell involved. It reads every mimeapps.list in the config and data folders
 * in XDG precedence order and maps the address to MIME types. It then finds the first installed
 * desktop entry associated with one of those types in the applications folders, and expands its
 * Exec line so that the address becomes whole arguments. When no association yields a command, the
 * browser path falls back to $BROWSER and then x-www-browser, and the editor path falls back to
 * xdg-open. XdgEnvironment carries every folder and variable the look-up reads.
 */
#include "platform/desktop/default_browser.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <set>

#include "base/ascii.h"
#include "base/file_io.h"
#include "base/paths.h"
#include "platform/desktop/program_folder.h"
#include "platform/desktop/xdg_autostart.h"

namespace popsweep {
namespace {

// Strips blanks, tabs and carriage returns, so files with CRLF line ends parse too. An all-blank
// text gives "".
std::string Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// Always returns at least one part. Splitting "a::b" on ':' gives "a", "", "b", and an empty text
// gives one empty part.
std::vector<std::string> Split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find(separator, start);
        parts.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// An unset variable and an empty one both give "".
std::string Getenv(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Absolute entries of a ":"-separated folder list; relative ones are invalid
// in the XDG variables and ignored.
std::vector<std::string> FolderList(const std::string& value, std::string_view fallback) {
    // The fallback is used only when no entry is absolute; for example, "rel:other" yields the
    // fallback's folders.
    std::vector<std::string> folders;
    for (auto& folder : Split(value, ':'))
        if (!folder.empty() && folder[0] == '/') folders.push_back(std::move(folder));
    if (folders.empty())
        for (auto& folder : Split(fallback, ':')) folders.push_back(std::move(folder));
    return folders;
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsExecutableFile(const std::string& path) {
    return IsRegularFile(path) && ::access(path.c_str(), X_OK) == 0;
}

// The path of a program as execvp would find it; empty when it is not there.
std::string FindProgram(const std::string& name, const std::string& searchPath) {
    // A name containing '/' is taken as a path as it stands. Empty entries of the search path are
    // skipped.
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : "";
    for (const auto& folder : Split(searchPath, ':')) {
        if (folder.empty()) continue;
        const std::string candidate = JoinPath(folder, name);
        if (IsExecutableFile(candidate)) return candidate;
    }
    return {};
}

// --- desktop entries ------------------------------------------------------

// The string-type escapes of a desktop file value. Any other backslash pair is
// left for the Exec quoting rules to read.
std::string UnescapeDesktopString(std::string_view value) {
    // "a\sb" becomes "a b". A pair such as \" keeps both characters, and a trailing lone backslash
    // is kept as it is.
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            switch (value[i + 1]) {
            case 's': out += ' '; ++i; continue;
            case 'n': out += '\n'; ++i; continue;
            case 't': out += '\t'; ++i; continue;
            case 'r': out += '\r'; ++i; continue;
            case '\\': out += '\\'; ++i; continue;
            default: break;
            }
        }
        out += value[i];
    }
    return out;
}

std::optional<std::vector<std::string>> SplitExecArguments(std::string_view line) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < line.size() &&
                       std::string_view("\"`$\\").find(line[i + 1]) != std::string_view::npos) {
                current += line[++i];
            } else {
                current += c;
            }
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inArgument) arguments.push_back(std::move(current));
            current.clear();
            inArgument = false;
        } else if (c == '"') {
            quoted = true;
            inArgument = true;
        } else if (c == '\\' && i + 1 < line.size()) {
            // Not allowed by the rules, but common in the wild ("My\ Program").
            current += line[++i];
            inArgument = true;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (quoted) return std::nullopt;
    if (inArgument) arguments.push_back(std::move(current));
    return arguments;
}

struct DesktopEntry {
    std::string exec;
    std::string tryExec;
    std::string type;
    bool hidden = false;
    bool terminal = false;  // the program runs in a terminal window
};

// Only keys in the [Desktop Entry] group count, and a localised key such as Exec[de] never equals
// "Exec". A repeated key overwrites the earlier one. Exec is kept escaped because
// ExpandDesktopExec unescapes it itself.
DesktopEntry ParseDesktopEntry(const std::string& text) {
    DesktopEntry entry;
    bool inMainGroup = false;
    for (const auto& rawLine : Split(text, '\n')) {
        const std::string line = Trim(rawLine);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup) continue;
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = Trim(std::string_view(line).substr(0, equals));
        const std::string value = Trim(std::string_view(line).substr(equals + 1));
        if (key == "Exec") entry.exec = value;
        else if (key == "TryExec") entry.tryExec = UnescapeDesktopString(value);
        else if (key == "Type") entry.type = value;
        else if (key == "Hidden") entry.hidden = value == "true";
        else if (key == "Terminal") entry.terminal = value == "true";
    }
    return entry;
}

// A desktop id "a-b-c.desktop" names applications/a-b-c.desktop, or a/b-c.desktop,
// a-b/c.desktop, a/b/c.desktop: each "-" may stand for a subfolder.
std::string FindDesktopFileIn(const std::string& folder, const std::string& id) {
    // The direct file is tried first. After that, each dash is tried as a subfolder split,
    // recursing on the rest. For "org-foo-bar.desktop" the order is org-foo-bar.desktop,
    // org/foo-bar.desktop, org/foo/bar.desktop, and then org-foo/bar.desktop. A dash at index 0 is
    // skipped so that no subfolder name is empty.
    const std::string direct = JoinPath(folder, id);
    if (IsRegularFile(direct)) return direct;
    for (auto dash = id.find('-'); dash != std::string::npos; dash = id.find('-', dash + 1)) {
        const std::string subfolder = JoinPath(folder, id.substr(0, dash));
        if (dash == 0 || !IsFolder(subfolder)) continue;
        std::string found = FindDesktopFileIn(subfolder, id.substr(dash + 1));
        if (!found.empty()) return found;
    }
    return {};
}

// The entry of the installed application with this desktop id; nullopt when it
// is not installed, hidden (the user removed it), not an application, or its
// TryExec program is missing.
std::optional<DesktopEntry> InstalledEntry(const std::string& id, const XdgEnvironment& env) {
    // Refuses an id that does not end in ".desktop", an id that is only ".desktop" (8 characters),
    // and an id containing '/' or starting with '.'.
    if (id.size() <= 8 || id.compare(id.size() - 8, 8, ".desktop") != 0 ||
        id.find('/') != std::string::npos || id[0] == '.')
        return std::nullopt;

    // The user's data home comes first, then the system data folders in their listed order.
    std::vector<std::string> folders{env.dataHome};
    folders.insert(folders.end(), env.dataDirs.begin(), env.dataDirs.end());
    for (const auto& folder : folders) {
        if (folder.empty()) continue;
        const std::string path = FindDesktopFileIn(JoinPath(folder, "applications"), id);
        if (path.empty()) continue;
        // The first folder that has the id decides: a hidden copy in the user's
        // folder masks the system's one.
        const ReadResult read = ReadWholeFile(path);
        // An unreadable file also ends the search; the lower-precedence folders are not tried.
        if (read.status != ReadResult::Status::Ok) return std::nullopt;
        const DesktopEntry entry = ParseDesktopEntry(read.data);
        if (entry.hidden || entry.exec.empty()) return std::nullopt;
        if (!entry.type.empty() && entry.type != "Application") return std::nullopt;
        if (!entry.tryExec.empty() && FindProgram(entry.tryExec, env.path).empty())
            return std::nullopt;
        return entry;
    }
    return std::nullopt;
}

// --- mimeapps.list --------------------------------------------------------

using Associations = std::map<std::string, std::vector<std::string>>;

struct MimeAppsList {
    Associations defaults;
    Associations added;
    Associations removed;
};

// Keys are lowercased, and lines outside the three known groups are ignored. A repeated key
// appends its ids, and empty ids are dropped, so "a.desktop;b.desktop;" gives two.
MimeAppsList ParseMimeAppsList(const std::string& text) {
    MimeAppsList list;
    Associations* group = nullptr;
    for (const auto& rawLine : Split(text, '\n')) {
        const std::string line = Trim(rawLine);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            if (line == "[Default Applications]") group = &list.defaults;
            else if (line == "[Added Associations]") group = &list.added;
            else if (line == "[Removed Associations]") group = &list.removed;
            else group = nullptr;
            continue;
        }
        const auto equals = line.find('=');
        if (!group || equals == std::string::npos) continue;
        auto& ids = (*group)[AsciiLower(Trim(std::string_view(line).substr(0, equals)))];
        for (const auto& id : Split(std::string_view(line).substr(equals + 1), ';')) {
            std::string trimmed = Trim(id);
            if (!trimmed.empty()) ids.push_back(std::move(trimmed));
        }
    }
    return list;
}

// The order of the paths is their precedence: config home, config folders, the data home's
// applications folder, then the data folders' applications folders. A file that cannot be read is
// skipped.
std::vector<MimeAppsList> ReadMimeAppsLists(const XdgEnvironment& env) {
    std::vector<std::string> paths;
    auto add = [&](const std::string& folder) {
        if (!folder.empty()) paths.push_back(JoinPath(folder, "mimeapps.list"));
    };
    add(env.configHome);
    for (const auto& folder : env.configDirs) add(folder);
    if (!env.dataHome.empty()) add(JoinPath(env.dataHome, "applications"));
    for (const auto& folder : env.dataDirs)
        if (!folder.empty()) add(JoinPath(folder, "applications"));

    std::vector<MimeAppsList> lists;
    for (const auto& path : paths) {
        const ReadResult read = ReadWholeFile(path);
        if (read.status == ReadResult::Status::Ok) lists.push_back(ParseMimeAppsList(read.data));
    }
    return lists;
}

const std::vector<std::string>& IdsFor(const Associations& associations,
                                       const std::string& mimeType) {
    // A static empty list lets a missing type still be returned by reference.
    static const std::vector<std::string> none;
    const auto it = associations.find(mimeType);
    return it == associations.end() ? none : it->second;
}

// The entry of the application associated with `mimeType`: the first installed
// default of the lists in precedence order, else the first installed added
// association that no list of equal or higher precedence removed.
std::optional<DesktopEntry> AssociatedEntry(const std::vector<MimeAppsList>& lists,
                                            const std::string& mimeType,
                                            const XdgEnvironment& env) {
    // Every list's defaults are tried before any added association. A default that is not
    // installed falls through to the next one.
    for (const auto& list : lists)
        for (const auto& id : IdsFor(list.defaults, mimeType))
            if (auto entry = InstalledEntry(id, env)) return entry;

    // Removals accumulate while the lists are walked in precedence order. If the user's list
    // removes firefox.desktop, a system list that adds it is reached only afterwards and is
    // skipped.
    std::set<std::string> removed;
    for (const auto& list : lists) {
        const auto& removedHere = IdsFor(list.removed, mimeType);
        removed.insert(removedHere.begin(), removedHere.end());
        for (const auto& id : IdsFor(list.added, mimeType))
            if (!removed.count(id))
                if (auto entry = InstalledEntry(id, env)) return entry;
    }
    return std::nullopt;
}

std::vector<std::string> MimeTypesFor(const std::string& address) {
    // A scheme is a letter followed by letters, digits, "+", "-" or ".".
    std::string scheme;
    const auto colon = address.find(':');
    if (colon != std::string::npos && colon > 0 &&
        std::isalpha(static_cast<unsigned char>(address[0]))) {
        scheme = AsciiLower(address.substr(0, colon));
        const bool valid = std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
            return std::isalnum(c) || c == '+' || c == '-' || c == '.';
        });
        if (!valid) scheme.clear();
    }
    // An address without a scheme ("www.example.com") is a web address.
    if (scheme.empty()) scheme = "http";

    std::vector<std::string> types{"x-scheme-handler/" + scheme};
    if (scheme == "https") types.push_back("x-scheme-handler/http");
    types.push_back("text/html");
    return types;
}

// The first command of $BROWSER whose program is installed. Its words are
// split on blanks, never by a shell; "%s" stands for the address.
std::optional<std::vector<std::string>> BrowserVariableCommand(const std::string& address,
                                                               const XdgEnvironment& env) {
    // Each ':'-separated command is tried in turn. Its first word is kept as written, and only its
    // presence on PATH is checked.
    for (const auto& command : Split(env.browser, ':')) {
        std::vector<std::string> words;
        std::string word;
        // The appended blank flushes the last word.
        for (char c : command + ' ') {
            if (c == ' ' || c == '\t') {
                if (!word.empty()) words.push_back(std::move(word));
                word.clear();
            } else {
                word += c;
            }
        }
        if (words.empty() || FindProgram(words[0], env.path).empty()) continue;

        bool placed = false;
        for (auto& w : words) {
            std::string expanded;
            for (std::size_t i = 0; i < w.size(); ++i) {
                if (w[i] == '%' && i + 1 < w.size() && w[i + 1] == 's') {
                    expanded += address;
                    placed = true;
                    ++i;
                } else if (w[i] == '%' && i + 1 < w.size() && w[i + 1] == '%') {
                    expanded += '%';
                    ++i;
                } else {
                    expanded += w[i];
                }
            }
            w = std::move(expanded);
        }
        // Without "%s" the address is added as the last word, so "firefox --new-window" gives
        // [firefox, --new-window, address]. "%%" becomes "%".
        if (!placed) words.push_back(address);
        return words;
    }
    return std::nullopt;
}

}  // namespace

// The XDG defaults apply when the variables are unset. The PATH fallback is used only when PATH is
// unset; an empty PATH stays empty.
XdgEnvironment XdgEnvironment::FromProcess() {
    XdgEnvironment env;
    env.configHome = XdgAutostart::DefaultConfigHome();
    env.configDirs = FolderList(Getenv("XDG_CONFIG_DIRS"), "/etc/xdg");
    env.dataHome = DefaultDataHome();
    env.dataDirs = FolderList(Getenv("XDG_DATA_DIRS"), "/usr/local/share:/usr/share");
    env.browser = Getenv("BROWSER");
    const char* path = std::getenv("PATH");
    env.path = path ? path : "/usr/local/bin:/usr/bin:/bin";
    return env;
}

// The Exec line is unescaped first, then split, and the field codes are expanded inside each
// argument. "app %U" gives [app, address]. An argument holding only a dropped code such as %i
// vanishes, while "--n=%c" stays as "--n=". A '%' at the end of an argument stays literal. Each
// %u, %U, %f or %F inserts the address.
std::optional<std::vector<std::string>> ExpandDesktopExec(std::string_view exec,
                                                          const std::string& address) {
    auto split = SplitExecArguments(UnescapeDesktopString(exec));
    if (!split || split->empty()) return std::nullopt;

    std::vector<std::string> arguments;
    bool addressPlaced = false;
    for (const auto& argument : *split) {
        std::string expanded;
        bool droppedCode = false;
        for (std::size_t i = 0; i < argument.size(); ++i) {
            if (argument[i] != '%' || i + 1 == argument.size()) {
                expanded += argument[i];
                continue;
            }
            switch (argument[++i]) {
            case '%': expanded += '%'; break;
            case 'u': case 'U': case 'f': case 'F':
                // The address is inserted after the line was split, so nothing
                // in it (blanks, quotes) can make it more than one argument.
                expanded += address;
                addressPlaced = true;
                break;
            default:
                // %i %c %k, the deprecated codes and unknown ones carry nothing
                // a browser needs for one address.
                droppedCode = true;
                break;
            }
        }
        if (expanded.empty() && droppedCode) continue;
        arguments.push_back(std::move(expanded));
    }
    // The program name must not be empty.
    if (arguments.empty() || arguments[0].empty()) return std::nullopt;
    if (!addressPlaced) arguments.push_back(address);
    return arguments;
}

// Produces text that ExpandDesktopExec reads back as exactly `argument`. "50%" becomes "50%%" with
// no quotes. `C:\x` is quoted as `"C:\\x"` and then written as `"C:\\\\x"`.
std::string QuoteDesktopExecArgument(std::string_view argument) {
    std::string escaped;
    for (char c : argument) {
        if (c == '%') escaped += '%';
        escaped += c;
    }
    const bool needsQuotes =
        escaped.empty() ||
        escaped.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string::npos;
    if (needsQuotes) {
        std::string quoted = "\"";
        for (char c : escaped) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
            quoted += c;
        }
        quoted += '"';
        escaped = std::move(quoted);
    }
    // The file's string escapes are undone before the quoting is read, so
    // they are applied last.
    std::string written;
    for (char c : escaped) {
        switch (c) {
        case '\\': written += "\\\\"; break;
        case '\n': written += "\\n"; break;
        case '\t': written += "\\t"; break;
        case '\r': written += "\\r"; break;
        default: written += c; break;
        }
    }
    return written;
}

std::optional<std::vector<std::string>> DefaultBrowserCommand(const std::string& address,
                                                              const XdgEnvironment& env) {
    // A browser would read "-..." as one of its options; an empty address
    // opens nothing.
    if (address.empty() || address[0] == '-') return std::nullopt;

    // The lists are read once and reused for each MIME type, in the order that MimeTypesFor
    // returns.
    const auto lists = ReadMimeAppsLists(env);
    for (const auto& mimeType : MimeTypesFor(address))
        if (auto entry = AssociatedEntry(lists, mimeType, env))
            if (auto command = ExpandDesktopExec(entry->exec, address)) return command;

    if (auto command = BrowserVariableCommand(address, env)) return command;

    // The last resort is given the address as its only argument.
    const std::string debianBrowser = FindProgram("x-www-browser", env.path);
    if (!debianBrowser.empty()) return std::vector<std::string>{debianBrowser, address};
    return std::nullopt;
}

std::optional<std::vector<std::string>> DefaultTextEditorCommand(const std::string& path,
                                                                 const XdgEnvironment& env) {
    // Only text/plain is looked up.
    if (path.empty() || path[0] == '-') return std::nullopt;
    const auto lists = ReadMimeAppsLists(env);
    if (auto entry = AssociatedEntry(lists, "text/plain", env)) {
        auto command = ExpandDesktopExec(entry->exec, path);
        if (command && entry->terminal) {
            // An editor that runs in a terminal (nano, vim) needs one to run
            // in; Debian's x-terminal-emulator takes the command after -e.
            const std::string terminal = FindProgram("x-terminal-emulator", env.path);
            if (terminal.empty()) {
                command.reset();
            } else {
                // ["nano", path] becomes [<found x-terminal-emulator path>, "-e", "nano", path].
                command->insert(command->begin(), {terminal, "-e"});
            }
        }
        if (command) return command;
    }
    // The desktop's own opener knows associations this look-up does not read.
    const std::string opener = FindProgram("xdg-open", env.path);
    // This is also reached when the entry's Exec did not expand, or when a terminal editor found
    // no terminal.
    if (!opener.empty()) return std::vector<std::string>{opener, path};
    return std::nullopt;
}

}  // namespace popsweep
