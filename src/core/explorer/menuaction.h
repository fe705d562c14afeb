#pragma once

// The actions of the explorer's context menus, in the order the folder tree offers them
// (the file table offers them without sync and mount). No menu offers info, and every
// menu handler ignores it.
enum class MenuAction {
    sync,
    mount,
    download,
    upload,
    cut,
    copy,
    paste,
    deleteItem,
    rename,
    newFolder,
    openInExplorer,
    getSize,
    publicLink,
    reload,
    info,
};
