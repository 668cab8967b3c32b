// Percent text in both directions, through QLocale.
#include "editor/PercentText.hpp"

#include <cmath>

namespace qorl::PercentText {

// Turns a fraction into percent text and back, multiplying by 100 on the way out and dividing on
// the way in. Parsing drops percent signs first, then tries the given locale before the C one.
QString format(double fraction, const QLocale& userLocale) {
    QLocale locale = userLocale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const double percent = fraction * 100;
    QString number;
    if (!std::isfinite(percent) || std::fabs(percent) >= 1e9) {
        number = locale.toString(percent, 'g', 6);
    } else {
        number = locale.toString(percent, 'f', 2);
        const QString decimal = locale.decimalPoint();
        if (number.contains(decimal)) {
            while (number.endsWith(QLatin1Char('0'))) number.chop(1);
            if (number.endsWith(decimal)) number.chop(decimal.size());
        }
        // A tiny negative such as -0.00001 rounds to "-0.00" and is trimmed to "-0".
        if (number == QLatin1String("-0")) number = QStringLiteral("0");
    }
    return number + locale.percent();
}

std::optional<double> parse(const QString& text, const QLocale& locale) {
    QString number = text;
    number.remove(locale.percent());
    number.remove(QLatin1Char('%'));
    number = number.trimmed();
    if (number.isEmpty()) return std::nullopt;
    bool ok = false;
    double percent = locale.toDouble(number, &ok);
    if (!ok) percent = QLocale::c().toDouble(number, &ok);
    if (!ok) return std::nullopt;
    return percent / 100;
}

}  // namespace qorl::PercentText
