#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// Network lookups the NAS discovery needs from the system.
namespace NetworkUtils {
// The MAC address the ARP table holds for `ip`, as printed ("aa:bb:cc:dd:ee:ff"), from
// "arp -a <ip>"; where that program is missing, from the kernel's table (/proc/net/arp).
// None when neither knows the address.
QCoro::Task<std::optional<QString>> getMacFromArp(QString ip);
// The first MAC address printed in `text`; none without one.
std::optional<QString> macFromText(const QString& text);
// The MAC address for `ip` in the kernel's ARP table text (the format of /proc/net/arp);
// none when the entry is missing or incomplete.
std::optional<QString> macFromProcArp(const QString& table, const QString& ip);
} // namespace NetworkUtils
