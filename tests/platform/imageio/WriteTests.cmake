# The write side of the image service: every file is read back by a reader other than the one
# that wrote it (libspng, ImageMagick, libheif's heif-convert, libtiff's tiffinfo, exiftool).
find_program(VELMORA_IDENTIFY identify)
# Debian's own name first: some machines put an unrelated "convert" earlier on the PATH.
find_program(VELMORA_CONVERT NAMES convert-im6.q16 convert)
find_program(VELMORA_EXIFTOOL exiftool)
find_program(VELMORA_HEIF_CONVERT heif-convert)
find_program(VELMORA_TIFFINFO tiffinfo)
foreach(tool VELMORA_IDENTIFY VELMORA_CONVERT VELMORA_EXIFTOOL VELMORA_HEIF_CONVERT VELMORA_TIFFINFO)
    if(NOT ${tool})
        message(WARNING "${tool} not found (scripts/bootstrap installs it): the tests that need it are skipped")
        set(${tool} "")
    endif()
endforeach()

velmora_add_gtest(imageio_write_tests LABEL imageio
    SOURCES ImageDestinationTest.cpp
    LIBS velmora_imageio velmora_dispatch velmora_hostile_images velmora_allocation_probe PkgConfig::SPNG PkgConfig::LCMS2 PkgConfig::EXIV2)
target_compile_definitions(imageio_write_tests PRIVATE
    VELMORA_IDENTIFY="${VELMORA_IDENTIFY}"
    VELMORA_CONVERT="${VELMORA_CONVERT}"
    VELMORA_EXIFTOOL="${VELMORA_EXIFTOOL}"
    VELMORA_HEIF_CONVERT="${VELMORA_HEIF_CONVERT}"
    VELMORA_TIFFINFO="${VELMORA_TIFFINFO}")
