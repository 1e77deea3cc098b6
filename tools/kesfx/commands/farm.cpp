#include "tools/kesfx/commands/farm.h"

#include <limits.h>
#include <errno.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tools/kesfx/media/codec_policy.h"
#include "tools/kesfx/media/input.h"
#include "tools/kesfx/media/output.h"
#include "tools/kesfx/media/sequence_pattern.h"
#include "tools/kesfx/plugins/effect_instance.h"
#include "tools/kesfx/plugins/plugin_files.h"
#include "tools/kesfx/support/errors.h"

extern char** environ;

namespace fs = std::filesystem;

namespace kesfx {

namespace {

const int kFramesPerChunk = 100; // the default chunk, when --chunks is not given

std::string fraction(AVRational q)
{
    return std::to_string(q.num) + "/" + std::to_string(q.den);
}

std::string absolute(const std::string& path)
{
    return fs::absolute(path).lexically_normal().string();
}

// This program's own path, for the tasks: kesfx is installed at the same
// place on every node.
std::string own_path()
{
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        fail("cannot tell where kesfx is: " + ec.message());
    return p.string();
}

// The farm's folder beside the output when none is given, named after it:
// "out/f_%04d.png" -> "out/f__04d.png.kesfx-farm".
std::string default_work(const std::string& output)
{
    fs::path out(absolute(output));
    std::string name = out.filename().string();
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_')
            c = '_';
    return (out.parent_path() / (name + ".kesfx-farm")).string();
}

// Slurm expands "%" in file names it is given (%A, %a, ...); "%%" is one.
std::string slurm_literal(const std::string& path)
{
    std::string out;
    for (char c : path)
        out += c == '%' ? std::string("%%") : std::string(1, c);
    return out;
}

// The command line of `kesfx render` for one task: the request's settings,
// with the frames, output and jobs of the task.
std::vector<std::string> render_words(const std::string& kesfx, const RenderRequest& rq, AVRational fps,
                                      int first, int end, const std::string& output, const std::string& codec,
                                      bool force, const std::string& progress)
{
    std::vector<std::string> w = {kesfx, "render", rq.effect, absolute(rq.input), output};
    for (const Setting& s : rq.settings)
        w.insert(w.end(), {"--set", s.name + "=" + s.value});
    w.insert(w.end(), {"--time-step", std::to_string(rq.time_step), "--fps", fraction(fps), "--frames",
                       std::to_string(first) + ":" + std::to_string(end)});
    if (rq.cache_bytes)
        w.insert(w.end(), {"--cache-mb", std::to_string(rq.cache_bytes >> 20)});
    if (!codec.empty())
        w.insert(w.end(), {"--codec", codec});
    if (force)
        w.push_back("--force");
    if (rq.allow_damaged)
        w.push_back("--allow-damaged");
    w.insert(w.end(), {"--quiet", "--progress-file", progress});
    return w;
}

std::string command_text(const std::vector<std::string>& words)
{
    std::string line;
    for (const std::string& w : words)
        line += (line.empty() ? "" : " ") + shell_quote(w);
    return line;
}

void write_script(const std::string& path, const std::string& text)
{
    std::ofstream f(path, std::ios::trunc);
    f << text;
    f.close();
    if (!f)
        fail("cannot write " + path);
    fs::permissions(path, fs::perms::owner_exec | fs::perms::group_exec, fs::perm_options::add);
}

// Runs `words` and returns what it printed, and its exit status in
// `*status`; fails when it cannot run.
std::string run_command(const std::vector<std::string>& words, int* status)
{
    int fds[2];
    if (pipe(fds) != 0)
        fail("cannot run " + words[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    for (const std::string& w : words)
        argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    int r = posix_spawnp(&pid, words[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (r != 0) {
        close(fds[0]);
        fail("cannot run " + words[0] + " (Slurm's client commands, Debian's slurm-client): " + strerror(r));
    }
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int ws = 0;
    while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
    }
    *status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    return out;
}

// sbatch --parsable prints "id" or "id;cluster".
std::string job_id(const std::string& printed)
{
    std::string id = printed.substr(0, printed.find_first_of(";\n"));
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos)
        fail("sbatch gave no job id: \"" + printed + "\"");
    return id;
}

// Submits a job; sbatch has said why on standard error when it refuses.
std::string submit(const std::vector<std::string>& words)
{
    int status = 0;
    std::string printed = run_command(words, &status);
    if (status != 0 && printed.empty())
        fail("sbatch refused the job (status " + std::to_string(status) + "): " + command_text(words));
    return job_id(printed);
}

// The last line a job wrote to its log, to say why it failed.
std::string last_line(const std::string& log)
{
    std::ifstream in(log);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty())
            last = line;
    return last.empty() ? "no message" : last;
}

} // namespace

std::vector<std::pair<int, int>> split_frames(int first, int end, int chunks)
{
    std::vector<std::pair<int, int>> runs;
    const long frames = end - first;
    for (int k = 0; k < chunks; ++k)
        runs.push_back({first + static_cast<int>(frames * k / chunks), first + static_cast<int>(frames * (k + 1) / chunks)});
    return runs;
}

std::string shell_quote(const std::string& word)
{
    if (!word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
                                                "_-+=/.,:@%") == std::string::npos)
        return word;
    std::string q = "'";
    for (char c : word)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

int run_farm(const FarmRequest& fq)
{
    const RenderRequest& rq = fq.render;
    if (rq.time_step < 1)
        usage_error("--time-step takes a whole number of 1 or more");
    // What a task would refuse is refused now, before anything is queued.
    std::vector<PluginFile> plugins = find_plugins();
    const PluginFile& plugin = find_effect(plugins, rq.effect);
    {
        EffectInstance effect(plugin);
        effect.set(rq.settings);
        effect.finish();
    }
    if (rq.input == "-" || rq.output == "-")
        usage_error("a farm reads and writes files every node can reach, not standard input or output");
    std::unique_ptr<MediaInput> input = open_input(rq.input, std::nullopt, rq.allow_damaged);
    const std::pair<int, int> range = requested_frames(rq, input->count());
    const int first = range.first, end = range.second;
    const AVRational fps = render_fps(rq, input->fps());

    SequencePattern pattern;
    const bool sequence = parse_pattern(rq.output, &pattern);
    if (!sequence && !video_encoder(rq.output, rq.codec))
        usage_error("farm writes a video or an image sequence (a pattern such as out/f_%04d.png), not one image");
    std::vector<std::string> targets;
    if (sequence)
        for (int i = first; i < end; ++i)
            targets.push_back(format_frame(pattern, input->number(i)));
    else
        targets.push_back(rq.output);
    for (const std::string& t : targets)
        if (!rq.force && fs::exists(t))
            fail(t + " exists; use --force to replace it");

    // An effect that is not order-free is chunked all the same: each chunk
    // first runs the frames before it through the plug-in (render does),
    // so the last chunk does all the decoding and rendering of one task but
    // encodes only its own frames. It never ends later than one task would,
    // and sooner by the encoding the other chunks take over, at the cost of
    // the frames run again.
    int chunks = fq.chunks ? fq.chunks : (end - first + kFramesPerChunk - 1) / kFramesPerChunk;
    chunks = std::clamp(chunks, 1, end - first);
    const bool parts = chunks > 1 && !sequence;
    const PartFormat format = part_format(rq.output, rq.codec);

    const std::string work = absolute(fq.work.empty() ? default_work(rq.output) : fq.work);
    std::error_code ec;
    fs::create_directories(work, ec);
    if (ec)
        fail("cannot make " + work + ": " + ec.message());
    const std::string kesfx = own_path();
    auto in_work = [&](const std::string& name) { return (fs::path(work) / name).string(); };
    // The work folder's file for chunk k: "part-0003.mov".
    auto chunk_file = [&](const char* prefix, int k, const std::string& suffix) {
        char number[16];
        snprintf(number, sizeof number, "%04d", k);
        return in_work(prefix + std::string(number) + suffix);
    };

    std::string script = "#!/bin/sh\n# " + title(plugin) + " over frames " + std::to_string(first) + " to " +
                         std::to_string(end - 1) + " of " + absolute(rq.input) + ", written by kesfx farm.\n";
    std::vector<std::string> part_files;
    std::vector<std::pair<int, int>> runs = split_frames(first, end, chunks);
    // Each chunk leaves done-NNNN when it succeeds, the join `joined`: what
    // --wait looks at, as sbatch reports a job cancelled for a failed
    // dependency as ended well.
    auto done_mark = [&](int k) { return chunk_file("done-", k, ""); };
    for (const auto& e : fs::directory_iterator(work, ec))
        if (e.path().filename().string().compare(0, 5, "done-") == 0 || e.path().filename() == "joined")
            fs::remove(e.path(), ec);
    if (chunks == 1) {
        script += command_text(render_words(kesfx, rq, fps, first, end, absolute(rq.output), rq.codec, rq.force,
                                            in_work("progress.txt"))) +
                  " --jobs \"${SLURM_CPUS_PER_TASK:-1}\" &&\n    touch " + shell_quote(done_mark(0)) + "\n";
    } else {
        script += "# Task N of the job array renders chunk N.\ncase \"$SLURM_ARRAY_TASK_ID\" in\n";
        for (int k = 0; k < chunks; ++k) {
            std::string out = absolute(rq.output), codec = rq.codec;
            if (parts) {
                part_files.push_back(chunk_file("part-", k, format.extension));
                out = part_files.back();
                codec = format.codec;
            }
            script += std::to_string(k) + ")\n    " +
                      command_text(render_words(kesfx, rq, fps, runs[k].first, runs[k].second, out, codec,
                                                parts || rq.force, chunk_file("progress-", k, ".txt"))) +
                      " --jobs \"${SLURM_CPUS_PER_TASK:-1}\" &&\n        touch " + shell_quote(done_mark(k)) + " ;;\n";
        }
        script += "*)\n    echo \"kesfx farm: no chunk $SLURM_ARRAY_TASK_ID\" >&2\n    exit 1 ;;\nesac\n";
    }
    write_script(in_work("render.sh"), script);

    std::vector<std::string> common = {"sbatch", "--parsable", "--chdir=" + work};
    common.insert(common.end(), fq.sbatch.begin(), fq.sbatch.end());
    std::vector<std::string> render_job = common;
    render_job.insert(render_job.end(), {"--job-name=kesfx-" + plugin.deliverable,
                                         "--cpus-per-task=" + std::to_string(fq.cpus_per_task)});
    if (chunks > 1)
        render_job.insert(render_job.end(), {"--array=0-" + std::to_string(chunks - 1),
                                             "--output=" + slurm_literal(work) + "/render-%a.log"});
    else
        render_job.push_back("--output=" + slurm_literal(in_work("render.log")));
    if (fq.wait && !parts)
        render_job.push_back("--wait");
    render_job.push_back(in_work("render.sh"));

    std::vector<std::string> join_job;
    if (parts) {
        std::vector<std::string> join = {kesfx, "join", absolute(rq.output)};
        join.insert(join.end(), part_files.begin(), part_files.end());
        join.insert(join.end(), {"--fps", fraction(fps)});
        if (!rq.codec.empty())
            join.insert(join.end(), {"--codec", rq.codec});
        if (rq.force)
            join.push_back("--force");
        std::vector<std::string> remove = {"rm", "-f"};
        remove.insert(remove.end(), part_files.begin(), part_files.end());
        write_script(in_work("join.sh"), "#!/bin/sh\n# Joins the parts once every chunk is rendered, written by "
                                         "kesfx farm.\nset -e\n" +
                                             command_text(join) + "\n" + command_text(remove) + "\ntouch " +
                                             shell_quote(in_work("joined")) + "\n");
        join_job = common;
        join_job.insert(join_job.end(), {"--job-name=kesfx-join", "--kill-on-invalid-dep=yes",
                                         "--output=" + slurm_literal(in_work("join.log"))});
        if (fq.wait)
            join_job.push_back("--wait");
        join_job.push_back(in_work("join.sh"));
    }

    std::string how = chunks > 1 ? std::to_string(chunks) + " chunks" : "one task";
    if (!plugin.order_free && chunks > 1)
        how += " (" + plugin.effect + " is not order-free: each chunk first runs the frames before it)";
    if (fq.dry_run) {
        printf("%s: %s in %s\n%s\n", title(plugin).c_str(), how.c_str(), work.c_str(), command_text(render_job).c_str());
        if (parts)
            printf("%s\n", command_text(join_job).c_str()); // with --dependency=afterok:<the job above>
        return kExitOk;
    }
    if (fq.wait && !parts)
        printf("kesfx farm: %s, %s; waiting for it\n", title(plugin).c_str(), how.c_str());
    fflush(stdout);
    std::string render_id = submit(render_job);
    printf("kesfx farm: job %s renders %s, %s; logs in %s\n", render_id.c_str(), title(plugin).c_str(), how.c_str(),
           work.c_str());
    if (parts) {
        join_job.insert(join_job.begin() + 1, "--dependency=afterok:" + render_id);
        if (fq.wait)
            printf("kesfx farm: waiting for the join\n");
        fflush(stdout);
        std::string join_id = submit(join_job);
        printf("kesfx farm: job %s joins the parts into %s\n", join_id.c_str(), absolute(rq.output).c_str());
    }
    if (!fq.wait)
        return kExitOk;
    for (int k = 0; k < chunks; ++k)
        if (!fs::exists(done_mark(k))) {
            std::string log = chunks > 1 ? in_work("render-" + std::to_string(k) + ".log") : in_work("render.log");
            fail("chunk " + std::to_string(k) + " (frames " + std::to_string(runs[k].first) + " to " +
                 std::to_string(runs[k].second - 1) + ") failed: " + last_line(log) + " (" + log + ")");
        }
    if (parts && !fs::exists(in_work("joined")))
        fail("the join failed: " + last_line(in_work("join.log")) + " (" + in_work("join.log") + ")");
    printf("kesfx farm: %s is done\n", absolute(rq.output).c_str());
    return kExitOk;
}

} // namespace kesfx
