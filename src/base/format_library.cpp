// The compiled part of the formatting library, built once here. Debian ships the library's
// headers and a shared build only, and the shared build would bring the shared C++ runtime
// back into the program; including the whole library in every file instead (its header-only
// form) makes each file several times slower to compile.
#include <fmt/format-inl.h>

// These are the instantiations of the library's own compiled file for this version; another
// version may need others. FMT_STATIC_THOUSANDS_SEPARATOR (defined for every file) leaves out
// the locale ones.
static_assert(FMT_VERSION / 100 == 901, "format_library.cpp lists the instantiations of {fmt} 9.1");

FMT_BEGIN_NAMESPACE
namespace detail {

template FMT_API auto dragonbox::to_decimal(float x) noexcept -> dragonbox::decimal_fp<float>;
template FMT_API auto dragonbox::to_decimal(double x) noexcept -> dragonbox::decimal_fp<double>;

template FMT_API auto thousands_sep_impl(locale_ref) -> thousands_sep_result<char>;
template FMT_API auto decimal_point_impl(locale_ref) -> char;
template FMT_API void buffer<char>::append(const char*, const char*);
template FMT_API void vformat_to(buffer<char>&, string_view, basic_format_args<FMT_BUFFER_CONTEXT(char)>,
                                 locale_ref);

template FMT_API auto thousands_sep_impl(locale_ref) -> thousands_sep_result<wchar_t>;
template FMT_API auto decimal_point_impl(locale_ref) -> wchar_t;
template FMT_API void buffer<wchar_t>::append(const wchar_t*, const wchar_t*);

}  // namespace detail
FMT_END_NAMESPACE
