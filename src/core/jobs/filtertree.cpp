/*
 * Builds and edits a tree of tickable file patterns, grouped by kind. The default groups are one
 * shared constant; callers get a copy, extended by a group for patterns the user types. Ticks
 * travel down from a toggled group to its children and back up when group states are recomputed,
 * and the ticked leaves are finally collected as the patterns. A group's state is derived from its
 * children, so it is only current after updateIndeterminateState; adding a pattern does not run
 * that.
 */
#include "jobs/filtertree.h"

#include <QQueue>

FilterTreeNode FilterTreeNode::deepCopy() const
{
    // isIndeterminate is not copied: it is derived, and the copy has its default until
    // updateIndeterminateState runs.
    FilterTreeNode copy;
    copy.label = label;
    copy.isChecked = isChecked;
    copy.isRemovable = isRemovable;
    copy.children.reserve(children.size());
    for (const FilterTreeNode& child : children)
        copy.children.append(child.deepCopy());
    return copy;
}

namespace filtertree {

namespace {

FilterTreeNode group(const char16_t* label, bool checked, std::initializer_list<const char16_t*> patterns)
{
    FilterTreeNode node;
    node.label = QString::fromUtf16(label);
    node.isChecked = checked;
    node.children.reserve(qsizetype(patterns.size()));
    for (const char16_t* pattern : patterns) {
        FilterTreeNode child;
        child.label = QString::fromUtf16(pattern);
        // Children start with the group's own tick, so a default group is wholly ticked or wholly
        // clear, never in between.
        child.isChecked = checked;
        node.children.append(child);
    }
    return node;
}

} // namespace

const QList<FilterTreeNode>& defaultFilters()
{
    // Built at the first call and shared by all later ones, which is why it is handed out const
    // and copied before editing.
    static const QList<FilterTreeNode> groups{
        group(u"Music", false,
              {u"*.aac",  u"*.aif",  u"*.aifc", u"*.aiff", u"*.ape", u"*.au",   u"*.cdda", u"*.dff", u"*.dsf",
               u"*.eaac", u"*.flac", u"*.kar",  u"*.l16",  u"*.m3u", u"*.m4a",  u"*.m4b",  u"*.m4p", u"*.mid",
               u"*.midi", u"*.mp1",  u"*.mp2",  u"*.mp3",  u"*.mpc", u"*.mpga", u"*.ogg",  u"*.pcm", u"*.pls",
               u"*.ra",   u"*.ram",  u"*.snd",  u"*.tta",  u"*.wav", u"*.wma"}),
        group(u"Video", false,
              {u"*.3g2",  u"*.3gp",   u"*.aaf",   u"*.amr",    u"*.ani",  u"*.asf",  u"*.asx",   u"*.avi", u"*.dat",
               u"*.dif",  u"*.divx",  u"*.dv",    u"*.dvr-ms", u"*.f4v",  u"*.flv",  u"*.ifo",   u"*.m1v", u"*.m2t",
               u"*.m2ts", u"*.m2v",   u"*.m4u",   u"*.m4v",    u"*.mkv",  u"*.mov",  u"*.movie", u"*.mp4", u"*.mpe",
               u"*.mpeg", u"*.mpeg1", u"*.mpeg2", u"*.mpeg4",  u"*.mpg",  u"*.mts",  u"*.mxf",   u"*.mxu", u"*.ogm",
               u"*.ogv",  u"*.qt",    u"*.qtx",   u"*.rec",    u"*.rm",   u"*.rmvb", u"*.swf",   u"*.tp",  u"*.trp",
               u"*.ts",   u"*.vob",   u"*.webm",  u"*.wmv",    u"*.wmv9", u"*.wmx",  u"*.xvid"}),
        group(u"Image", false,
              {u"*.3fr", u"*.ari", u"*.arw",  u"*.bay",  u"*.bmp", u"*.cap",  u"*.cgm", u"*.cr2",  u"*.crw",
               u"*.dcr", u"*.dcs", u"*.dng",  u"*.drf",  u"*.elp", u"*.erf",  u"*.fff", u"*.gif",  u"*.ico",
               u"*.ief", u"*.iiq", u"*.ilbm", u"*.jp2",  u"*.jpe", u"*.jpeg", u"*.jpg", u"*.k25",  u"*.kdc",
               u"*.lbm", u"*.mac", u"*.mef",  u"*.mng",  u"*.mos", u"*.mrw",  u"*.nef", u"*.nrw",  u"*.obm",
               u"*.orf", u"*.pbm", u"*.pct",  u"*.pcx",  u"*.pef", u"*.pgm",  u"*.pic", u"*.pict", u"*.png",
               u"*.pnm", u"*.pnt", u"*.pntg", u"*.ppm",  u"*.psd", u"*.ptx",  u"*.pxn", u"*.qti",  u"*.qtif",
               u"*.r3d", u"*.raf", u"*.ras",  u"*.raw",  u"*.rgb", u"*.rw2",  u"*.sr2", u"*.srf",  u"*.srw",
               u"*.svg", u"*.tga", u"*.tif",  u"*.tiff", u"*.ufo", u"*.wbmp", u"*.x3f", u"*.xpm",  u"*.xwd"}),
        group(u"Document", false, {u"*.doc",     u"*.docx", u"*.epub", u"*.htm",   u"*.html", u"*.key", u"*.mobi",
                                   u"*.numbers", u"*.ods",  u"*.odt",  u"*.pages", u"*.pdf",  u"*.pps", u"*.ppsx",
                                   u"*.ppt",     u"*.pptx", u"*.prc",  u"*.txt",   u"*.xls",  u"*.xlsx"}),
        group(u"Google Docs", true,
              {u"*.gdoc", u"*.gdraw", u"*.gjam", u"*.gform", u"*.gscript", u"*.gsheet", u"*.gslides", u"*.gtable"}),
        group(u"Box Docs", true, {u"*.boxnote", u"*.webdoc"}),
    };
    return groups;
}

QList<FilterTreeNode> defaultTreeWithOthers()
{
    QList<FilterTreeNode> roots;
    bool hasOthers = false;
    for (const FilterTreeNode& node : defaultFilters()) {
        roots.append(node.deepCopy());
        // Guards against a second group of this label should the defaults ever contain one.
        hasOthers = hasOthers || node.label == QStringView(kOthersLabel);
    }
    if (!hasOthers) {
        FilterTreeNode others;
        others.label = QString::fromUtf16(kOthersLabel);
        roots.append(others);
    }
    updateIndeterminateState(roots);
    return roots;
}

void updateIndeterminateState(QList<FilterTreeNode>& roots)
{
    // The queue holds pointers into the child lists, so no node may be added or removed during the
    // walk.
    QQueue<FilterTreeNode*> queue;
    for (FilterTreeNode& root : roots)
        queue.enqueue(&root);
    while (!queue.isEmpty()) {
        FilterTreeNode* node = queue.dequeue();
        // A pattern keeps its own tick, and so does an empty group; without this the comparison
        // below would be 0 == 0 and tick every one of them.
        if (node->children.isEmpty())
            continue;
        qsizetype ticked = 0;
        for (FilterTreeNode& child : node->children) {
            ticked += child.isChecked ? 1 : 0;
            queue.enqueue(&child);
        }
        // With three children, three ticks make the group ticked, one or two make it
        // indeterminate, and none leaves it clear. Parents are handled before their children,
        // which suits the two levels built here: groups and patterns.
        node->isChecked = ticked == node->children.size();
        node->isIndeterminate = ticked > 0 && !node->isChecked;
    }
}

FilterTreeNode* nodeAt(QList<FilterTreeNode>& roots, const QList<int>& path)
{
    // Each index picks a child one level further down: {1, 4} is the fifth child of the second
    // root. An empty path gives null, as does an index out of range.
    QList<FilterTreeNode>* level = &roots;
    FilterTreeNode* node = nullptr;
    for (int index : path) {
        if (index < 0 || index >= level->size())
            return nullptr;
        // Non-const access detaches a list shared with another copy, so edits through the pointer
        // stay in this tree. The pointer holds only until that list is changed.
        node = &(*level)[index];
        level = &node->children;
    }
    return node;
}

bool toggle(QList<FilterTreeNode>& roots, const QList<int>& path)
{
    FilterTreeNode* node = nodeAt(roots, path);
    if (!node)
        return false;
    // An indeterminate group is not ticked, so a tap ticks it.
    node->isChecked = !node->isChecked;
    // For a single pattern this loop does nothing. For a group it reaches the direct children
    // only.
    for (FilterTreeNode& child : node->children)
        child.isChecked = node->isChecked;
    // Carries the change upwards: clearing one pattern of a fully ticked group of eight leaves
    // seven, so the group becomes indeterminate.
    updateIndeterminateState(roots);
    return true;
}

std::optional<QString> userPatternLabel(const FilterTreeNode& others, const QString& typed)
{
    // Trimmed before the comparison, so " *.iso " counts as a duplicate of "*.iso". Case matters,
    // and only the children of `others` are compared, not the patterns of other groups.
    const QString label = typed.trimmed();
    if (label.isEmpty())
        return std::nullopt;
    for (const FilterTreeNode& child : others.children) {
        if (child.label == label)
            return std::nullopt;
    }
    return label;
}

bool addUserPattern(FilterTreeNode& others, const QString& typed)
{
    const std::optional<QString> label = userPatternLabel(others, typed);
    if (!label)
        return false;
    FilterTreeNode node;
    node.label = *label;
    // Set only for typed patterns; the default ones are built without it.
    node.isRemovable = true;
    others.children.append(node);
    return true;
}

QStringList checkedPatterns(const QList<FilterTreeNode>& roots)
{
    QStringList result;
    // Groups are taken in root order and their patterns in child order. The untouched default tree
    // yields ten patterns, from the two groups that start ticked.
    QQueue<const FilterTreeNode*> queue;
    for (const FilterTreeNode& root : roots)
        queue.enqueue(&root);
    while (!queue.isEmpty()) {
        const FilterTreeNode* node = queue.dequeue();
        for (const FilterTreeNode& child : node->children) {
            // Only children of a group are patterns; a group never counts, even an
            // empty one.
            if (child.isChecked && child.children.isEmpty())
                result.append(child.label);
            // Queued whether ticked or not, so ticked patterns below a clear or indeterminate
            // group are still found.
            queue.enqueue(&child);
        }
    }
    return result;
}

} // namespace filtertree
