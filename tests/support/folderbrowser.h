#pragma once

// Choosing in the remote folder browser as a test does it: a remote's card by its name, and a
// folder below that remote's root.
#include "mounts/browseremotefolderdialog.h"

#include <QTest>

#include <algorithm>

// Shows the folders of `remote`, as a click on its card does.
inline void selectRemoteNamed(BrowseRemoteFolderDialog& browser, const QString& remote)
{
    const QList<RemoteItem>& remotes = browser.remoteItems();
    const auto found = std::find_if(remotes.cbegin(), remotes.cend(),
                                    [&remote](const RemoteItem& item) { return item.remoteName == remote; });
    QVERIFY(found != remotes.cend());
    browser.selectRemote(int(found - remotes.cbegin()));
}

// Chooses `folder` of `remote` without walking the tree to it, as a double click on it would.
inline void chooseRemoteFolder(BrowseRemoteFolderDialog& browser, const QString& remote, const QString& folder)
{
    selectRemoteNamed(browser, remote);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY(browser.selectedFolder());
    FileItem chosen = *browser.selectedFolder();
    chosen.name = folder;
    chosen.setPath(folder);
    browser.onFolderSelected(chosen, true);
}
