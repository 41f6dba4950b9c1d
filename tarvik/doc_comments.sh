#!/bin/sh
# Doxygen input filter: the layer headers' plain "//" comments become their
# documentation, so the reference covers the plain functions without the
# sources changing how they comment. The comment that opens a file describes
# the file; a comment after a declaration on its line describes that one.
# Lines of "///" (the facade's) are left as they are.
exec sed -e '1s|^// \(.*\)$|/// \\file\n/// \1|' \
         -e '2,/^#pragma once/s|^//\( \|$\)|///\1|' \
         -e 's|^\([[:space:]]*\)// |\1/// |' \
         -e 's|^\([[:space:]]*\)//$|\1///|' \
         -e 's|\([;,{]\)[[:space:]]*// |\1 ///< |' "$1"
