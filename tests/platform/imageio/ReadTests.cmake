# The read side of the image service: sniffing, counting, properties, decoding, thumbnails.
# PNG pixels are checked against libspng; fixtures are written with the codec libraries themselves.
velmora_add_gtest(imageio_read_tests LABEL imageio
    SOURCES ImageSourceTest.cpp ImageDecodeTest.cpp LanczosResamplerTest.cpp TIFFMemoryFileTest.cpp
    LIBS velmora_image_fixtures velmora_imageio velmora_dispatch PkgConfig::SPNG PkgConfig::PNG PkgConfig::JPEG PkgConfig::WEBP
         PkgConfig::HEIF PkgConfig::TIFF PkgConfig::EXIV2 PkgConfig::ZLIB)

# Hostile and truncated files, the size limits and concurrent sources.
velmora_add_gtest(imageio_robustness_tests LABEL imageio
    SOURCES ImageDecodeRobustnessTest.cpp
    LIBS velmora_hostile_images velmora_allocation_probe velmora_image_fixtures velmora_imageio PkgConfig::PNG PkgConfig::JPEG PkgConfig::WEBP PkgConfig::HEIF PkgConfig::TIFF
         PkgConfig::EXIV2 PkgConfig::ZLIB Threads::Threads)
