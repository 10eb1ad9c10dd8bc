// The component library's modules live in the folders beside this file.
namespace orv_tavu_component {}
