// libx265 as Debian 12 ships it (behind libheif's HEVC encoder) keeps a block of each encoder's
// parameters when the encoder closes. That is its own leak, not ours: keep it out of the
// leak-checking (asan) runs. Without the sanitizer this function is never called.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libx265.so\nleak:x265_malloc\nleak:x265_copy_params\nleak:x265_param_parse\n";
}
