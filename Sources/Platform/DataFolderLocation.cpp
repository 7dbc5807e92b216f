#include "DataFolderLocation.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool usableBase(const char *value)
{
    return value && value[0] == '/' && DataFolderLocation::isUtf8(value);
}

// The path against the working folder when it is relative; not cleaned.
std::string absoluteOf(std::string_view path)
{
    std::string absolute;
    if (path.empty() || path.front() != '/') {
        char here[4096];
        if (::getcwd(here, sizeof here))
            absolute = here;
        absolute += '/';
    }
    return absolute.append(path);
}

// The parent of an absolute, clean path ("/" for "/a").
std::string parentOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// A group that holds this user alone: the user's own group of the same name,
// with no other member listed, as Debian makes one for every account. Being
// writable by it is being writable by the user.
bool isPrivateGroup(gid_t group, uid_t user)
{
    std::vector<char> buffer(16384);
    passwd account = {};
    passwd *foundAccount = nullptr;
    if (::getpwuid_r(user, &account, buffer.data(), buffer.size(), &foundAccount) != 0 || !foundAccount
        || account.pw_gid != group)
        return false;
    const std::string name = account.pw_name;
    ::group entry = {};
    ::group *foundGroup = nullptr;
    if (::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &foundGroup) != 0 || !foundGroup
        || name != entry.gr_name)
        return false;
    for (char **member = entry.gr_mem; member && *member; ++member) {
        if (name != *member)
            return false;
    }
    return true;
}

std::string groupName(gid_t group)
{
    std::vector<char> buffer(16384);
    ::group entry = {};
    ::group *found = nullptr;
    if (::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return entry.gr_name;
    return std::to_string(group);
}

} // namespace

std::string DataFolderLocation::dataHome(const char *xdgDataHome, const char *home)
{
    if (usableBase(xdgDataHome))
        return xdgDataHome;
    return std::string(usableBase(home) ? home : "/") + "/.local/share";
}

std::string DataFolderLocation::dataFolder()
{
    return dataFolderIn(dataHome(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")));
}

std::string DataFolderLocation::dataFolderIn(const std::string &dataHome)
{
    return canonical(dataHome + "/Kelvrin");
}

std::string DataFolderLocation::canonical(std::string_view path)
{
    const std::string clean = cleanAbsolutePath(path);
    // The longest part that exists is resolved by the system; what follows
    // it names nothing yet and is only cleaned.
    std::string head = absoluteOf(path);
    std::string tail;
    std::string resolvedPath;
    for (;;) {
        if (char *resolved = ::realpath(head.c_str(), nullptr)) {
            resolvedPath = tail.empty() ? std::string(resolved) : cleanAbsolutePath(std::string(resolved) + '/' + tail);
            std::free(resolved);
            break;
        }
        while (head.size() > 1 && head.back() == '/')
            head.pop_back();
        const std::size_t slash = head.rfind('/');
        if (slash == std::string::npos || head == "/") {
            resolvedPath = clean;
            break;
        }
        tail = head.substr(slash + 1) + (tail.empty() ? std::string() : '/' + tail);
        head = slash == 0 ? std::string("/") : head.substr(0, slash);
    }
    return isUtf8(resolvedPath) || !isUtf8(clean) ? resolvedPath : clean;
}

std::string DataFolderLocation::cleanAbsolutePath(std::string_view path)
{
    const std::string absolute = absoluteOf(path);
    std::vector<std::string_view> parts;
    const std::string_view whole = absolute;
    std::size_t start = 0;
    while (start <= whole.size()) {
        const std::size_t end = std::min(whole.find('/', start), whole.size());
        const std::string_view part = whole.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string clean;
    for (const std::string_view part : parts)
        clean.append("/").append(part);
    return clean.empty() ? std::string("/") : clean;
}

bool DataFolderLocation::isUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t point = 0;
        if (byte < 0x80) {
            ++i;
            continue;
        } else if ((byte & 0xe0) == 0xc0) {
            length = 2;
            point = byte & 0x1f;
        } else if ((byte & 0xf0) == 0xe0) {
            length = 3;
            point = byte & 0x0f;
        } else if ((byte & 0xf8) == 0xf0) {
            length = 4;
            point = byte & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80)
                return false;
            point = (point << 6) | (next & 0x3f);
        }
        // Overlong forms, surrogates and points past Unicode's end are not UTF-8.
        static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < smallest[length] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff))
            return false;
        i += length;
    }
    return true;
}

std::string DataFolderLocation::unsafeReason(const std::string &folder)
{
    const uid_t user = ::geteuid();
    std::string path = cleanAbsolutePath(folder);
    for (bool itself = true;; itself = false) {
        struct stat info = {};
        if (::lstat(path.c_str(), &info) == 0) {
            // Root's folders above are the system's; the folder itself must be the user's.
            if (info.st_uid != user && (itself || info.st_uid != 0))
                return path + " belongs to another account (uid " + std::to_string(info.st_uid) + ")";
            // A sticky folder above lets nobody else rename or remove what is the user's in it.
            const bool sticky = !itself && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX);
            if (!S_ISLNK(info.st_mode) && !sticky) {
                if (info.st_mode & S_IWOTH)
                    return path + " is writable by every account";
                if ((info.st_mode & S_IWGRP) && !isPrivateGroup(info.st_gid, user))
                    return path + " is writable by the accounts of group " + groupName(info.st_gid);
            }
        }
        if (path == "/")
            return {};
        path = parentOf(path);
    }
}
