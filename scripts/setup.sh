#!/usr/bin/env bash
# Installs what the build, the app and the test suite need on Debian 12.
# Only missing packages are installed, so a second run costs nothing.
set -euo pipefail

PACKAGES=(
    # build
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-websockets-dev qt6-httpserver-dev qcoro-qt6-dev
    libcmark-gfm-dev libcmark-gfm-extensions-dev libsqlite3-dev libsecret-1-dev libpulse-dev
    libpoppler-qt6-dev libquazip1-qt6-dev libxml2-dev libicu-dev zlib1g-dev nlohmann-json3-dev libxcb1-dev libxcb-keysyms1-dev
    libxcb-xtest0-dev libxcb-xinput-dev libxcb-xkb-dev libxkbcommon-x11-dev libglib2.0-dev libdconf-dev nettle-dev
    libxkbcommon-dev libgl-dev libgtest-dev libgmock-dev libbenchmark-dev
    libpocketsphinx-dev pocketsphinx-en-us
    # runtime: Qt's X11 platform plugin, audio server, secret service
    qt6-qpa-plugins libqt6svg6 pulseaudio pulseaudio-utils gnome-keyring dbus
    # the desktop's settings store, where custom shortcuts are added on the user's request
    dconf-gsettings-backend dconf-service
    # time zones, for local dates and times in history and minutes
    tzdata
    # given names of many countries (data files only), to tell a person's name
    # in an introduction from a product, place or department
    ruby-ffaker
    # a display for a machine without one (the run command starts it, with
    # an authorization cookie so that only this user gets in), and a light
    # window manager for it, so that windows can be moved and reached
    xvfb xauth openbox
)
if [[ "${1:-}" == "--tests" ]]; then
    PACKAGES+=(xvfb xdotool xkbset libsecret-tools espeak-ng sox x11-apps x11-utils imagemagick fonts-dejavu-core fonts-noto-color-emoji openbox
               # setxkbmap, to switch the test display's keyboard layout
               x11-xkb-utils
               # the other window managers that keep "above" windows, for the stacking tests
               xfwm4 metacity
               xclip trayer at-spi2-core python3-pyatspi gir1.2-atspi-2.0 qt6-gtk-platformtheme
               # the live view the run command offers on a display it started
               x11vnc
               # the desktops' settings schemas and tools, for custom shortcuts against a real dconf
               dconf-cli libglib2.0-bin gsettings-desktop-schemas gnome-settings-daemon-common
               mate-settings-daemon-common mate-control-center-common cinnamon-desktop-data
               # a headless Wayland desktop with its screenshot portal, for screen questions on Wayland;
               # Qt's Wayland platform, which other Qt programs bring in: the app must still choose XWayland
               sway xwayland swaybg x11-xserver-utils pipewire grim xdg-desktop-portal xdg-desktop-portal-wlr
               xdg-desktop-portal-gtk qt6-wayland
               # a keyring that holds its answers back, on a private bus (Tests/Support/secret-service-standin.py)
               python3-dbus python3-gi
               # a private PipeWire desktop's sound (its pulse server, session manager and
               # tools), for capture through server restarts and device changes
               pipewire-pulse wireplumber pipewire-bin)
fi

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

SUDO=()
[[ $(id -u) -ne 0 ]] && SUDO=(sudo)
echo "Installing: ${missing[*]}"
"${SUDO[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
