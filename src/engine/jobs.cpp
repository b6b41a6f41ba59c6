// What the user asks of a run: the checks every run makes first, and the run or check it becomes.
#include "engine/jobs.h"

#include "engine/password.h"

namespace vn {

namespace {

Finding chosen_problem(Rule rule, std::string_view text) {
    return Finding{rule, Severity::problem, std::string(text)};
}

OutputOptions output_of(const RunRequest& request) {
    OutputOptions output;
    output.output_folder = request.output_folder;
    output.header = request.header;
    output.encrypt = request.encrypt;
    return output;  // the password is copied straight into the job, so no other copy lingers
}

}  // namespace

Outcome run_request(const RunRequest& request, Reporter& reporter) {
    if (request.template_path.empty()) {
        reporter.problem(chosen_problem(Rule::no_template, msg::no_template));
        return Outcome::stopped;
    }
    if (request.output_folder.empty()) {
        reporter.problem(chosen_problem(Rule::no_output_folder, msg::no_output_folder));
        return Outcome::stopped;
    }
    if (request.encrypt) {
        if (const std::optional<Finding> problem = password_finding(request.password)) {
            reporter.problem(*problem);
            return Outcome::stopped;
        }
        reporter.clear();
    }
    // The jobs hold a copy of the password only for the length of the run.
    if (request.kind == TemplateKind::ver2) {
        Ver2Job job{request.template_path, request.csv_path, output_of(request)};
        const WipeOnExit wipe_password(job.output.password);
        if (request.encrypt) job.output.password = request.password;
        return run_ver2(job, reporter);
    }
    if (!request.manual) {
        Ver1CsvJob job{request.template_path, request.csv_path, output_of(request), request.sign};
        const WipeOnExit wipe_password(job.output.password);
        if (request.encrypt) job.output.password = request.password;
        return run_ver1_csv(job, reporter);
    }
    Ver1ManualJob job;
    static_cast<ManualSettings&>(job) = request.manual_settings;
    job.template_path = request.template_path;
    job.output = output_of(request);
    job.sign = request.sign;
    const WipeOnExit wipe_password(job.output.password);
    if (request.encrypt) job.output.password = request.password;
    return run_ver1_manual(job, reporter);
}

std::optional<Finding> check_request_problem(const RunRequest& request) {
    if (request.template_path.empty()) return chosen_problem(Rule::no_template, msg::no_template);
    const bool from_csv = request.kind == TemplateKind::ver2 || !request.manual;
    if (from_csv && request.csv_path.empty())
        return chosen_problem(Rule::no_csv_file, msg::no_csv_file);
    return std::nullopt;
}

CheckJob check_job(const RunRequest& request) {
    CheckJob job;
    job.kind = request.kind;
    job.template_path = request.template_path;
    job.header = request.header;
    job.output_folder = request.output_folder;
    job.sign = request.sign;
    if (request.kind == TemplateKind::ver2 || !request.manual)
        job.csv_path = request.csv_path;
    else
        job.manual = request.manual_settings;
    return job;
}

}  // namespace vn
