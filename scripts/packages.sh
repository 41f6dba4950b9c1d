# The Debian packages the project needs, sourced by ./run and ./run-tests.
# libusb and sd-bus reach real bricks; libedit edits the console's lines and
# CLI11 reads the command line; dpkg-dev and file let cpack build the Debian
# package (dpkg-shlibdeps finds its dependencies).
BUILD_PACKAGES=(cmake g++ make pkg-config libusb-1.0-0-dev libsystemd-dev libedit-dev libcli11-dev dpkg-dev file)
# dbus-daemon and python3-dbusmock stand in for the system's Bluetooth service;
# umockdev emulates a brick on USB under the real libusb; tmux drives the
# console in a real terminal; man-db and groff-base render the manual pages.
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev dbus-daemon python3-dbusmock umockdev libumockdev-dev
               tmux man-db groff-base)
