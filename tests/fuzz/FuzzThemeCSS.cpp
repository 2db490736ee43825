// A highlight theme's style sheet.
#include "FuzzCheck.h"

#include "text/ThemeCSS.h"

#include <cstddef>
#include <cstdint>

using namespace quillet;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString css = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const CSSRules rules = ThemeCSS::parse(css);
    const ThemeDict dict = ThemeCSS::buildThemeDict(rules);
    for (auto it = dict.cbegin(); it != dict.cend(); ++it) {
        // A rule may set one colour and not the other, so each is checked only where present.
        if (it.value().foreground)
            FUZZ_CHECK(it.value().foreground->isValid());
        if (it.value().background)
            FUZZ_CHECK(it.value().background->isValid());
    }
    // The whole input serves as a single colour value too, and even nonsense must give a valid
    // colour.
    FUZZ_CHECK(ThemeCSS::parseColor(css).isValid());
    return 0;
}
