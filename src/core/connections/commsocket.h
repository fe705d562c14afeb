#pragma once

#include <QString>

class QObject;
class QTcpSocket;

// Writing to and closing the connections of the inter-window channel.
namespace commsocket {

// Writes one message (its ASCII text and a line feed) and hands it to the system at once, so
// that a process that exits right afterwards still delivers it. False, with the reason in
// `error`, when the connection cannot take it.
bool write(QTcpSocket* socket, const QString& message, QString* error = nullptr);

// Closes a connection once what was written to it has gone out (at most a few seconds later),
// then deletes the socket. Its signals no longer reach `owner`.
void close(QTcpSocket* socket, QObject* owner);

} // namespace commsocket
