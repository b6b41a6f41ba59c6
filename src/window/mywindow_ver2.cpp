// What a Ver 2 run takes from the window: the XML template's CSV settings file.
#include "engine/jobs.h"
#include "window/mywindow.h"

void mywindow::add_ver2_settings(vn::RunRequest& request) const {
    request.kind = vn::TemplateKind::ver2;
    request.csv_path = csv_filename.toStdString();  // whichever tab is current
}
