/// \file
/// How libtarvik marks what it exports, and the version of its binary
/// interface. Every public name lives in `tarvik::v0` (an inline namespace,
/// so programs write `tarvik::Brick`); a release that breaks the binary
/// interface moves to the next number, and a program built against the old
/// one then fails to link instead of misbehaving.
#pragma once

/// Marks a class or function the shared library exports; everything else in
/// it is hidden.
#define TARVIK_EXPORT __attribute__((visibility("default")))

/// The library's version, as released.
#define TARVIK_VERSION_MAJOR 0
/// The library's version, as released.
#define TARVIK_VERSION_MINOR 1
/// The library's version, as released.
#define TARVIK_VERSION_PATCH 0
