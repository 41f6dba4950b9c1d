# The Debian packages the project needs, sourced by ./run and ./run-tests.
# libusb and sd-bus reach real bricks; libedit edits the console's lines;
# dpkg-dev and file let cpack build the Debian package (dpkg-shlibdeps finds
# its dependencies); nlohmann-json reads the simulated robot's arena files and
# writes the subcommands' --json; CLI11 reads the command line; python3-dev
# and pybind11-dev build the Python package; libssl-dev (OpenSSL) carries
# `tarvik serve`'s HTTPS.
BUILD_PACKAGES=(cmake g++ make pkg-config libusb-1.0-0-dev libsystemd-dev libedit-dev dpkg-dev file
                nlohmann-json3-dev libcli11-dev python3-dev pybind11-dev libssl-dev)
# dbus-daemon and python3-dbusmock stand in for the system's Bluetooth service;
# umockdev emulates a brick on USB under the real libusb.
# xmllint checks the robot's SVG trace; headless chromium opens its live page.
# tmux drives the console in a real terminal; man-db and groff-base render the
# manual pages; doxygen writes the library reference; strace counts the
# simulator's system calls.
# pytest runs the Python package's tests and mypy checks its examples;
# setuptools, wheel, pip and venv build its wheel offline and install it into
# a throwaway environment; git lists the checkout's files for that wheel;
# openssl makes the throwaway certificates of the HTTPS tests.
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev dbus-daemon python3-dbusmock umockdev libumockdev-dev
               libxml2-utils chromium tmux man-db groff-base doxygen strace
               python3-pytest python3-mypy python3-setuptools python3-wheel python3-pip python3-venv git openssl)
