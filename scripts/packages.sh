# Debian packages of the project, sourced by scripts/run and scripts/test.
# What the program needs to build and run.
KAPTURIX_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools
  libx11-dev libx11-xcb-dev libxcb1-dev libxext-dev libxcursor-dev libxfixes-dev
  libasound2-dev libjpeg62-turbo-dev libpng-dev libdeflate-dev libcups2-dev
  fonts-liberation xdg-utils file
  # German texts of the toolkit's standard dialogs
  qt6-translations-l10n
  # the headless desktop, for machines without a display
  xvfb x11-utils xdotool openbox trayer dbus dbus-x11
  # the Debian package (scripts/package): dpkg-shlibdeps finds its dependencies
  dpkg-dev
  # Qt on Wayland sessions
  qt6-wayland
)
# What the tests and benchmarks need on top.
KAPTURIX_TEST_PACKAGES=(
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev
  xclip cups cups-client cups-bsd cups-ipp-utils printer-driver-cups-pdf poppler-utils
  alsa-utils sox imagemagick libgif-dev giflib-tools libjpeg-turbo-progs scrot flameshot inkscape
  # key presses for the hotkey benchmarks
  libxtst-dev
  # xrandr and xrdb: desktops with several monitors or a scale (Xft.dpi)
  x11-xserver-utils
  # an X server that changes its size while it runs (headless-desktop --resizable)
  tigervnc-standalone-server
  # a StatusNotifierWatcher on the test desktop's bus
  python3-dbus python3-gi
  # the package check validates the installed menu entry, metadata and manual page, and asks
  # openbox's session autostart (python3-xdg) whether the autostart entry would run
  desktop-file-utils appstream man-db python3-xdg
  # PNG files of another writer for the codec's tests
  python3-pil
  # the headless Wayland desktop (scripts/headless-wayland-desktop): sway, the desktop portals
  # (the frontend exports Screenshot only when a backend also offers Access: gtk's), PipeWire
  # (the wlr backend ends without it), screen reads and key presses for the checks, waybar's tray
  # and the test global-shortcuts backend's D-Bus library
  sway xdg-desktop-portal xdg-desktop-portal-wlr xdg-desktop-portal-gtk pipewire
  grim slurp wtype waybar wl-clipboard wayland-utils python3-dbus-next
  # the tests' pointer device on the headless sway (a wlroots virtual pointer)
  libwayland-dev
)

# kapturix_install_packages NAME... : installs those of the packages that are missing.
kapturix_install_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# kapturix_build DIR [cmake options...] : configures (once) and builds the project in DIR.
kapturix_build() {
  local dir=$1
  shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$KAPTURIX_ROOT" -B "$dir" -G Ninja "$@" || return 1
  fi
  cmake --build "$dir" --parallel "$(nproc)"
}
