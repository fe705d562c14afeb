#pragma once

#include <QList>
#include <QString>

// The kind of an rclone job that the application follows. The label of each kind is the text
// stored with a job group, the job type of a transfers row and the name in the call log.
// `delete_` stands for the delete kind (delete is a keyword).
enum class JobGroupType { none, copy, move, download, delete_, sync, newFolder, rename, upload };

namespace jobgrouptype {

// Every kind, in declaration order.
QList<JobGroupType> all();

// The label of a kind: "Copy", "Move", "Download", "Delete", "Sync", "New Folder", "Rename",
// "Upload", and "None" for `none`. These are stored values, not translations: a view that
// wants a localized name must map the kind itself and leave this text alone.
QString label(JobGroupType type);

// The kind whose label is `text`; `none` for any other text.
JobGroupType fromLabel(const QString& text);

// Whether the transfers table shows speed, time left and percentage for a row of this
// label: true for "Copy", "Move", "Download", "Upload" and "Sync" only.
bool showProgress(const QString& label);

} // namespace jobgrouptype
