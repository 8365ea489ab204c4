// Resource ids of the module, grouped by resource; the numbers are fixed by what the module's windows expect.
#pragma once

// Icon and bitmaps
#define IDI_TOLVARIS 106
#define IDB_SEND_FILE 119
#define IDB_ADD_BUDDY 120
#define IDB_VIEW_LOG 122
#define IDB_JOIN_SUMMON 124

// Accelerator table 121 and its commands, used by the edit boxes of IM windows and dialogs
#define IDA_EDIT_KEYS 121
#define IDK_COPY 40312
#define IDK_PASTE 49212
#define IDK_CUT 49012
#define IDK_UNDO 49400

// Menu 110: the tree's and IM windows' popups, taken by position
#define IDM_CONTEXT 110
#define POPUP_BUDDY 0
#define POPUP_JOIN_SUMMON 1
#define POPUP_GROUP 2
#define IDM_VIEW_HISTORY 40002
#define IDM_DELETE_BUDDY 40004
#define IDM_MESSAGE 40006
#define IDM_SUMMON_BUDDY 40007
#define IDM_JOIN_BUDDY 40008
#define IDM_SEND_FILE 40013
#define IDM_JOIN 40015
#define IDM_SUMMON 40016
#define IDM_ENABLE_GROUP 40023
#define IDM_DELETE_GROUP 40024
#define IDM_EDIT_GROUP 40025
#define IDM_EDIT_NOTE 40026

// Menu 127: the buddy list window's menu bar
#define IDM_BUDDY_LIST 127
#define IDM_EXIT 40017
#define IDM_ADD_BUDDY 40019
#define IDM_ADD_GROUP 40020
#define IDM_CONFIG 40021
#define IDM_MORE 40022

// Dialog 112: settings (each check box names the option it stores)
#define IDD_SETTINGS 112
#define IDC_LOG_IM_WHISPERS 1010
#define IDC_FORCE_WHISPERS_INTO_IMS 1011
#define IDC_HIDE_IM_WHISPERS 1012
#define IDC_ONLINE_NOTIFICATIONS 1013
#define IDC_CYCLE_DELAY 1014
#define IDC_BUDDY_LIST_ON_TOP 1015
#define IDC_IM_WINDOWS_ON_TOP 1016
#define IDC_NAME_DELAY 1017
#define IDC_LOG_DIRECTORY 1018
#define IDC_BROWSE_LOG_DIRECTORY 1019
#define IDC_IM_POP_TO_FRONT 1032
#define IDC_TRANSFERS_ON_TOP 1033
#define IDC_SORT_BY_STATUS 1034
#define IDC_AUTO_DECLINE_TRANSFERS 1035
#define IDC_HIDE_TRANSFER_TALK 1036
#define IDC_IM_POP_FOCUS 1042
#define IDC_AUTO_ACTIVATE 1043
#define IDC_FORCE_REQUESTS_INTO_IMS 1053
#define IDC_HIDE_OFFLINE_BUDDIES 1054

// Dialog 129: Add Buddy; 130: Add Group (both use IDC_NAME)
#define IDD_ADD_BUDDY 129
#define IDD_ADD_GROUP 130
#define IDC_GROUP 1048
#define IDC_NAME 1052

// Dialog 131: More...
#define IDD_MORE 131
#define IDC_VERSION_NOTES 1050
#define IDC_CHAT_COMMANDS 1051

// Dialog 132: the note of a buddy
#define IDD_NOTE 132
#define IDC_NOTE 1055

// Dialog 114: a transfer's window
#define IDD_TRANSFER 114
#define IDC_FNAME 1022
#define IDC_FSIZE 1023
#define IDC_BYTES 1024
#define IDC_SPEED 1025
#define IDC_PROGRESS 1026
#define IDC_CANCEL_TRANSFER 1027
#define IDC_OPEN_FILE 1031
#define IDC_BYTES_LABEL 1037
// Beside Open: shows a finished download in its folder
#define IDC_OPEN_FOLDER 1101

// Dialog 116: a download's file exists already
#define IDD_EXISTING_FILE 116
#define IDC_EXISTING_OVERWRITE 1038
#define IDC_EXISTING_RESUME 1039
#define IDC_EXISTING_OTHER 1040

// Dialog 117: File Transfer Request
#define IDD_TRANSFER_REQUEST 117
#define IDC_REQUEST_YES 6
#define IDC_REQUEST_NO 7
#define IDC_REQUEST_TEXT 1041

// Dialog 140: finding a text in an IM window's history
#define IDD_FIND 140
#define IDC_FIND_TEXT 1102
#define IDC_FIND_NEXT 1103
#define IDC_FIND_PREVIOUS 1104
#define IDC_FIND_STATUS 1105

// Menu 110's buddy popup: ignoring the buddy
#define IDM_IGNORE_BUDDY 41500

// IM window system menu: waiting whispers and ignoring (multiples of 16, as system menu commands must be)
#define IDM_DROP_WAITING 41504
#define IDM_IGNORE_PLAYER 41520

// Dialog 160: the ignored players, opened from the settings dialog's button
#define IDD_IGNORED 160
#define IDC_IGNORED_LIST 1500
#define IDC_IGNORED_REMOVE 1501
#define IDC_SHOW_IGNORED 1502

// Dialog 165: Search History; the buddy list's File menu commands 41550 and up
#define IDD_SEARCH_HISTORY 165
#define IDC_SEARCH_TEXT 1550
#define IDC_SEARCH_START 1551
#define IDC_SEARCH_CANCEL 1552
#define IDC_SEARCH_STATUS 1553
#define IDC_SEARCH_RESULTS 1554
#define IDM_SEARCH_HISTORY 41550
#define IDM_UNDO_DELETE 41551

// Dialog 170: the transfer history, opened by the buddy list's File > Transfers; the buddy menu's Alert When
// Online; the settings' whisper sound
#define IDD_TRANSFER_HISTORY 170
#define IDC_TRANSFER_LIST 1600
#define IDC_TRANSFER_LIST_FOLDER 1601
#define IDC_WHISPER_SOUND 1602
#define IDM_TRANSFERS 41600
#define IDM_ALERT_WHEN_ONLINE 41601
