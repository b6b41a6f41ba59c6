// The Ver 2 run from the window: XML template and CSV settings file.
#include "engine/generate.h"
#include "window/mywindow.h"

void mywindow::run_ver2() {
    vn::Ver2Job job;
    job.template_path = template_.toStdString();
    job.csv_path = csv_filename.toStdString();
    generate(
        job.output, [&](vn::Reporter& reporter) { return vn::run_ver2(job, reporter); },
        csv_filename);
}
