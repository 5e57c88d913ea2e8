// Control ids of every dialog of the program, named after their dialog and control, and the ids of the
// templates and the icon (the texts that the templates share with the code come from stub_texts.h).
// Included by stub.rc (through the resource compiler's preprocessor, so only #define lines) and by the code.
#pragma once
#include "../../text/stub_texts.h"

// The templates and the icon are resources with numeric ids, the five dialogs in the order of their names
// "SEMainDialogClass", "SETDIR", "DLGNEW", "FileExist", "PASSWORDDIALOG" and the icon "MAINICON": a name
// would cost its UTF-16 text in the resource section and its ASCII text in the code. stub.rc uses the ids,
// the code the MAKEINTRESOURCE forms below.
#define MainDialogTemplateId 100
#define SetDirTemplateId 101
#define NewDirTemplateId 102
#define FileExistTemplateId 103
#define PasswordTemplateId 104
#define MainIconId 110
#define MainDialogTemplate MAKEINTRESOURCEA(MainDialogTemplateId)
#define SetDirTemplate MAKEINTRESOURCEA(SetDirTemplateId)
#define NewDirTemplate MAKEINTRESOURCEA(NewDirTemplateId)
#define FileExistTemplate MAKEINTRESOURCEA(FileExistTemplateId)
#define PasswordTemplate MAKEINTRESOURCEA(PasswordTemplateId)
#define MainIconName MAKEINTRESOURCEA(MainIconId)

// The main dialog "SEMainDialogClass"; its window class is registered by the program.
#define MainDialogClassName "SeMainDialogClass"

#define IdMainExtract 1          // IDOK: also Enter in edit 101 or the file list
#define IdMainExit 2             // IDCANCEL: also Esc
#define IdMainPathLabel 100
#define IdMainPath 101
#define IdMainSelectAll 121
#define IdMainUnselectAll 122
#define IdMainOverwriteFrame 201
#define IdMainSelectionFrame 202
#define IdMainFileList 301
#define IdMainRestoreDirectories 401
#define IdMainOverwrite 501
#define IdMainSkip 502
#define IdMainConfirm 503
#define IdMainStatusLine 601
#define IdMainBrowse 775

// The directory chooser "SETDIR" and its "Create subdirectory" dialog "DLGNEW".
#define IdSetDirOk 1
#define IdSetDirCancel 2
#define IdSetDirCaption 2000
#define IdSetDirCurrent 2001
#define IdSetDirNetwork 2002
#define IdSetDirList 2003
#define IdSetDirNew 2004
#define IdNewDirOk 1
#define IdNewDirCancel 2
#define IdNewDirCurrent 3001
#define IdNewDirName 3002

// The overwrite confirmation "FileExist" and the password dialog "PASSWORDDIALOG".
#define IdFileExistYes 1
#define IdFileExistNo 2
#define IdFileExistMessage 101
#define IdFileExistDontAsk 401
#define IdPasswordEdit 101
#define IdPasswordOk 1

// Statics that the code never addresses.
#define IdUnaddressed -1

// The predefined window classes, as the ordinals that a dialog template names them by.
#define ButtonClass 0x0080
#define EditClass 0x0081
#define StaticClass 0x0082
#define ListBoxClass 0x0083
