// The resources are compiled in by qt_add_resources; this file gives the library a body.
namespace quillet {
int resourceLibraryMarker = 0;
}
