// The writers of the demo's own content.
#pragma once

// Writes the song, kt_ba.xm, to path. 1 on success, 0 with a message on stderr.
int song_write(const char* path);
// Writes every pack entry under dir (dir/intro/logo.gif, ...). 1 or 0.
int data_write(const char* dir);
// Lays every picture and the mask frames out in one PNG, as the entries hold
// them, for review. 1 or 0.
int contact_sheet_write(const char* png_path);
// Writes the application icon at every size of ICON_SIZES as
// dir/NxN/apps/vellumine.png and drawn as vectors as
// dir/scalable/apps/vellumine.svg, the hicolor theme's layout. 1 or 0.
int icons_write(const char* dir);
