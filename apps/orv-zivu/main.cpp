// orv-zivu: the Markdown editor of the Orv Office suite.
#include <orv_ui/run.hpp>
#include <orv_zivu/desk/desk.hpp>

int main(int argc, char** argv) {
  return orv_ui::run::run(orv_platform::AppId::OrvZivu, argc, argv, &orv_zivu::desk::Desk::build);
}
