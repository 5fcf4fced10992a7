// Keeps the widget library non-empty before any window exists.
namespace sabeli_res { int guiLibraryAnchor = 0; }
