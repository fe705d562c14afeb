#pragma once

#include <QByteArray>
#include <QJsonObject>

// Reading rclone's replies, shared by the request operations of API.
namespace apireply {

// Decodes a reply that must be a JSON object; anything else raises JsonTypeError.
QJsonObject decodeObject(const QByteArray& body);

} // namespace apireply
