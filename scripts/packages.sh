# The Debian packages the project needs, sourced by ./run and ./run-tests.
# libusb and sd-bus reach real bricks; dpkg-dev and file let cpack build the
# Debian package (dpkg-shlibdeps finds its dependencies); nlohmann-json reads
# the simulated robot's arena files and writes the subcommands' --json;
# CLI11 reads the subcommands' arguments; cpp-httplib serves the live page.
BUILD_PACKAGES=(cmake g++ make pkg-config libusb-1.0-0-dev libsystemd-dev dpkg-dev file nlohmann-json3-dev
                libcpp-httplib-dev libcli11-dev)
# dbus-daemon and python3-dbusmock stand in for the system's Bluetooth service;
# umockdev emulates a brick on USB under the real libusb.
# xmllint checks the robot's SVG trace; headless chromium opens its live page.
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev dbus-daemon python3-dbusmock umockdev libumockdev-dev
               libxml2-utils chromium)
