#pragma once

#include <QLocale>
#include <QString>

// The languages of the user interface. The order is fixed: the setting stores the index.
enum class UILanguage {
    english,
    korean,
    french,
    german,
    chineseSimplified,
    chineseTraditional,
    japanese,
    spanish,
};

namespace uilanguage {

constexpr int kCount = 8;

// The language at a stored index; an index outside 0 to 7 gives english.
inline UILanguage fromIndex(int index)
{
    return index >= 0 && index < kCount ? UILanguage(index) : UILanguage::english;
}

inline int toIndex(UILanguage language)
{
    return int(language);
}

// english en_US, korean ko_KR, french fr_FR, german de_DE, chineseSimplified zh_CN,
// chineseTraditional zh_TW, japanese ja_JP, spanish es_ES.
inline QLocale locale(UILanguage language)
{
    switch (language) {
    case UILanguage::english: return QLocale(QLocale::English, QLocale::UnitedStates);
    case UILanguage::korean: return QLocale(QLocale::Korean, QLocale::SouthKorea);
    case UILanguage::french: return QLocale(QLocale::French, QLocale::France);
    case UILanguage::german: return QLocale(QLocale::German, QLocale::Germany);
    case UILanguage::chineseSimplified: return QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
    case UILanguage::chineseTraditional: return QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan);
    case UILanguage::japanese: return QLocale(QLocale::Japanese, QLocale::Japan);
    case UILanguage::spanish: return QLocale(QLocale::Spanish, QLocale::Spain);
    }
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

} // namespace uilanguage
