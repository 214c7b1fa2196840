# Finds Random123, the header-only library of counter-based random number
# generators (Debian's librandom123-dev).
#
# Defines the imported target Random123::Random123 and the variables
# Random123_FOUND and Random123_INCLUDE_DIR. Set Random123_ROOT to search a
# prefix first.

find_path(Random123_INCLUDE_DIR NAMES Random123/philox.h)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Random123
  REQUIRED_VARS Random123_INCLUDE_DIR)

if(Random123_FOUND AND NOT TARGET Random123::Random123)
  add_library(Random123::Random123 INTERFACE IMPORTED)
  set_target_properties(Random123::Random123 PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${Random123_INCLUDE_DIR}")
endif()

mark_as_advanced(Random123_INCLUDE_DIR)
