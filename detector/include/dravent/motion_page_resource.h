// Resources of the motion filter's property page: its dialog, its title and the
// identifiers of its controls.
#pragma once

constexpr unsigned IDD_MOTION_PROPERTIES = 101;
// The page's title (string resource 1).
inline constexpr char IDS_MOTION_PROPERTIES_TITLE[] = "Motion Detector property page";

// The controls of one row: the check box "Region n" and the boxes X, Y, W, H, R, G, B,
// M and T.
struct MOTION_PAGE_ROW {
  int nCheck, nX, nY, nW, nH, nR, nG, nB, nM, nT;
};

// Rows 1 to 5, showing zone records 0 to 4.
constexpr int MOTION_PAGE_ROW_COUNT = 5;
inline constexpr MOTION_PAGE_ROW MOTION_PAGE_ROWS[MOTION_PAGE_ROW_COUNT] = {
    {1000, 1005, 1010, 1015, 1022, 1033, 1038, 1043, 1048, 1058},
    {1001, 1006, 1011, 1016, 1024, 1034, 1039, 1044, 1049, 1059},
    {1002, 1007, 1012, 1017, 1025, 1035, 1040, 1045, 1050, 1060},
    {1003, 1008, 1013, 1018, 1026, 1036, 1041, 1046, 1051, 1061},
    {1004, 1009, 1014, 1019, 1027, 1037, 1042, 1047, 1052, 1062},
};

constexpr int IDC_MOTION_INTERVAL = 1053;
constexpr int IDC_MOTION_SNAPSHOT = 1031;
