// The game's smiley codes and the text faces an IM window shows in their place.
#pragma once

// Replaces, row by row in the table's order, every "#S" code by its three-character face; the text keeps its length.
void ConvertSmileys(char *text);
