# The Debian packages the project needs, sourced by ./run and ./run-tests.
BUILD_PACKAGES=(cmake g++ make pkg-config)
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev)
