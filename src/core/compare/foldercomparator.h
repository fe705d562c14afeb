#pragma once

#include "compare/compactfileitem.h"
#include "compare/compareitem.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcoroasyncgenerator.h>
#include <qcoro/qcorotask.h>

class FolderListing;

// A folder of one side could not be listed: the comparison cannot go on, since the other
// side's entries would all look one-sided.
class CompareListingError : public std::runtime_error {
public:
    CompareListingError(QString remote, QString path, const QString& reason);
    const QString& remote() const { return m_remote; }
    const QString& path() const { return m_path; }
    // "remote:path" as the user knows the folder.
    QString folder() const;
    QString reason() const { return QString::fromStdString(what()); }

private:
    QString m_remote;
    QString m_path;
};

// Walks two folder trees together, one level at a time, through rclone's listings and
// delivers the comparison's rows as a stream of batches: for each folder the file rows
// directly in it, then each sub-folder's row followed by everything below it (depth first,
// pre-order). The stream is pulled: the next folder is listed only when the consumer asks
// for the next batch, the left side before the right. A listing that fails ends the stream
// with CompareListingError. The comparator keeps no results of its own.
class FolderComparator {
public:
    FolderComparator(FolderListing& listing, QString srcRemote, QString srcPath, QString dstRemote, QString dstPath);
    ~FolderComparator();
    FolderComparator(const FolderComparator&) = delete;
    FolderComparator& operator=(const FolderComparator&) = delete;

    void setRemote(QString srcRemote, QString dstRemote);
    void setFolderPath(QString srcPath, QString dstPath);
    // Clears the stop flag for the next walk; a walk that was stopped stays stopped.
    void reset();
    // The walk ends at its next test (a level's start, after each listing); no further
    // listing is asked for.
    void stop();
    bool isStopped() const;

    QString srcRemote() const;
    QString dstRemote() const;
    QString srcPath() const;
    QString dstPath() const;

    // Compares folder leftPath of the left remote with folder rightPath of the right remote
    // and everything below them; a side without the folder is none. hashType names the one
    // rclone hash to compare as well, or none.
    QCoro::AsyncGenerator<QList<CompareItemPtr>> compareFolders(std::optional<QString> leftPath,
                                                                std::optional<QString> rightPath,
                                                                std::optional<QString> hashType);
    // The entries of one folder; empty without a request once stopped.
    QCoro::Task<QList<CompactFileItem>> fetchFileList(QString remote, QString path, std::optional<QString> hashType);

    // Shared with the running walk, which may outlive the comparator by one listing.
    struct Shared;

private:
    std::shared_ptr<Shared> m;
};
