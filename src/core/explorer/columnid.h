#pragma once

// The columns of the file tables; tables compare a column's id with these to pick the sort key.
enum class ColumnId { name, dateModified, size, type, icon };
