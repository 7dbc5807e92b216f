#pragma once

#include <string>
#include <string_view>

// Where the app keeps its data: "Kelvrin" under the XDG data home. The app
// and "kelvrin --action" must arrive at one folder from one environment, or
// the command never finds the app, so both work it out here. Plain C++ and
// system calls only: the command loads no Qt library. Paths are in the file
// system's own encoding.
class DataFolderLocation
{
public:
    // The XDG data home: $XDG_DATA_HOME when it is an absolute path in UTF-8
    // (the XDG rules ignore a relative one; one that is not UTF-8 has no
    // spelling the app could keep), else $HOME/.local/share under the same
    // rule for $HOME, with "/" standing in for an unusable home.
    static std::string dataHome(const char *xdgDataHome, const char *home);
    // The data folder for this process's environment, made canonical. Nothing
    // is created.
    static std::string dataFolder();
    static std::string dataFolderIn(const std::string &dataHome);

    // `path` made absolute, with every symbolic link, "." and ".." resolved as
    // far as the path exists and the rest cleaned, so that two spellings of
    // one folder give one path. Where the resolved path would not be UTF-8
    // and the cleaned one is, the cleaned one.
    static std::string canonical(std::string_view path);
    // `path` made absolute against the working folder, with "." and ".."
    // resolved and repeated or trailing slashes dropped. Nothing on the disk
    // is consulted.
    static std::string cleanAbsolutePath(std::string_view path);
    static bool isUtf8(std::string_view text);

    // Why another account could change what the folder holds: it belongs to
    // another account, or it or a folder above it can be written by another
    // account (a folder above may be root's, and open to all when sticky, as
    // /tmp is). Empty when only this user can. The reason names the path at
    // fault ("/srv/shared is writable by every account").
    static std::string unsafeReason(const std::string &folder);
};
