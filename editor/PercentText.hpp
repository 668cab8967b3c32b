// Fractions shown and typed as percentages in the user's locale: 0.25 is "25%", "120%" is 1.2.
#pragma once

#include <QLocale>
#include <QString>

#include <optional>

namespace qorl::PercentText {

// Up to two decimals, trailing zeros dropped.
QString format(double fraction, const QLocale& locale = QLocale());

// Accepts the number with or without the percent sign, in the locale's notation or with a full stop
// as decimal separator; nothing for text that is not a number.
std::optional<double> parse(const QString& text, const QLocale& locale = QLocale());

}  // namespace qorl::PercentText
