#include "kit/Icons.h"

#include "kit/Fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>

#include <algorithm>
#include <array>
#include <mutex>
#include <string_view>

namespace zelvo::app {

namespace {

struct Entry {
    std::string_view symbol;
    char32_t codepoint;
};

// Sorted by symbol name. The comment names the Material glyph.
constexpr Entry kTable[] = {
    {"app.badge", 0xEF40}, // app_registration
    {"archivebox", 0xE149}, // archive
    {"arrow.clockwise", 0xE5D5}, // refresh
    {"arrow.down.circle", 0xF181}, // arrow_circle_down
    {"arrow.down.circle.fill", 0xF000}, // download_for_offline
    {"arrow.triangle.2.circlepath", 0xE627}, // sync
    {"arrow.up.left.and.arrow.down.right", 0xF1CE}, // open_in_full
    {"arrow.up.right.square", 0xE89E}, // open_in_new
    {"arrowtriangle.down.fill", 0xE5C5}, // arrow_drop_down
    {"arrowtriangle.right.fill", 0xE5DF}, // arrow_right
    {"battery.100.bolt", 0xE1A3}, // battery_charging_full
    {"battery.25", 0xEBE0}, // battery_2_bar
    {"bolt", 0xEA0B}, // bolt
    {"checkmark", 0xE5CA}, // check
    {"checkmark.circle", 0xE92D}, // check_circle_outline
    {"checkmark.seal.fill", 0xEF76}, // verified
    {"checkmark.shield", 0xE8E8}, // verified_user
    {"chevron.down", 0xE5CF}, // expand_more
    {"chevron.left.forwardslash.chevron.right", 0xE86F}, // code
    {"chevron.right", 0xE5CC}, // chevron_right
    {"chevron.up.chevron.down", 0xE5D7}, // unfold_more
    {"circle.lefthalf.filled", 0xEB37}, // contrast
    {"clock", 0xE8B5}, // schedule
    {"clock.arrow.circlepath", 0xE889}, // history
    {"cpu", 0xE322}, // memory
    {"doc", 0xE24D}, // insert_drive_file
    {"doc.on.doc", 0xE14D}, // content_copy
    {"doc.text", 0xE873}, // description
    {"doc.text.magnifyingglass", 0xE880}, // find_in_page
    {"doc.zipper", 0xEB2C}, // folder_zip
    {"eject", 0xE8FB}, // eject
    {"exclamationmark.octagon.fill", 0xE160}, // report
    {"exclamationmark.triangle", 0xF083}, // warning_amber
    {"exclamationmark.triangle.fill", 0xE002}, // warning
    {"externaldrive", 0xE1E0}, // usb
    {"film", 0xE02C}, // movie
    {"gearshape", 0xE8B8}, // settings
    {"globe", 0xE894}, // language
    {"info.circle", 0xE88F}, // info_outline
    {"internaldrive", 0xE1DB}, // storage
    {"line.3.horizontal", 0xE5D2}, // menu
    {"list.bullet.rectangle", 0xE0EE}, // list_alt
    {"lock.shield", 0xEF3D}, // admin_panel_settings
    {"magnifyingglass", 0xE8B6}, // search
    {"megaphone.fill", 0xEF49}, // campaign
    {"memorychip", 0xE30D}, // developer_board
    {"minus", 0xE15B}, // remove
    {"moon", 0xE51C}, // dark_mode
    {"music.note", 0xE405}, // music_note
    {"network", 0xEB2F}, // lan
    {"octagon", 0xF052}, // report_gmailerrorred
    {"photo", 0xE3F4}, // image
    {"plus", 0xE145}, // add
    {"power", 0xE8AC}, // power_settings_new
    {"questionmark", 0xE8FD}, // help_outline
    {"shippingbox", 0xE1A1}, // inventory_2
    {"sparkles", 0xE65F}, // auto_awesome
    {"square", 0xE3C6}, // crop_square
    {"square.grid.2x2", 0xE9B0}, // grid_view
    {"square.stack.3d.up", 0xE53B}, // layers
    {"stethoscope", 0xF109}, // medical_services
    {"stop.circle", 0xEF71}, // stop_circle
    {"sun.max", 0xE518}, // light_mode
    {"terminal", 0xEB8E}, // terminal
    {"thermometer.high", 0xE1FF}, // device_thermostat
    {"trash", 0xE92E}, // delete_outline
    {"wifi", 0xE63E}, // wifi
    {"xmark", 0xE5CD}, // close
};

constexpr char32_t kUnknown = 0xE8FD; // help_outline

const Entry* find(const QString& symbol)
{
    const QByteArray key = symbol.toUtf8();
    const std::string_view wanted(key.constData(), static_cast<size_t>(key.size()));
    const auto it = std::lower_bound(std::begin(kTable), std::end(kTable), wanted,
                                     [](const Entry& e, std::string_view s) { return e.symbol < s; });
    if (it == std::end(kTable) || it->symbol != wanted)
        return nullptr;
    return &*it;
}

} // namespace

namespace Icons {

QString glyph(const QString& symbol)
{
    const Entry* e = find(symbol);
    const char32_t cp = e ? e->codepoint : kUnknown;
    return QString::fromUcs4(&cp, 1);
}

bool known(const QString& symbol)
{
    return find(symbol) != nullptr;
}

QStringList knownSymbols()
{
    QStringList list;
    for (const auto& e : kTable)
        list.append(QString::fromUtf8(e.symbol.data(), static_cast<qsizetype>(e.symbol.size())));
    return list;
}

bool ensureFont()
{
    static std::once_flag once;
    static bool available = false;
    std::call_once(once, [] {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return;
        // The package also installs the font as WOFF2 under the same name, which FreeType unpacks
        // for every face it opens. Of faces with one name the one registered last is used, so
        // the plain TrueType file goes in once the system's list has been read.
        const bool listed = QFontDatabase::families().contains(QString::fromLatin1(Fonts::iconFamily));
        const QString path = QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
        available = (QFile::exists(path) && QFontDatabase::addApplicationFont(path) >= 0) || listed;
    });
    return available;
}

} // namespace Icons

IconsObject::IconsObject(QObject* parent) : QObject(parent)
{
    Icons::ensureFont();
}

QString IconsObject::family() const
{
    return QString::fromLatin1(Fonts::iconFamily);
}

} // namespace zelvo::app
