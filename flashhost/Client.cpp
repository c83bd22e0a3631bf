/*
 * Carries framed commands from the socket to their handlers and the replies back. A chain of
 * completions connects, reads a header, reads its body in parts, passes the body to command_strand
 * and goes on to the next header. Replies enter write_msgs from several threads; one that finds it
 * empty starts do_write, and on_write repeats it until nothing is left. A failed connect, read or
 * write, a zero length or "terminate" ends in close(). The completions hold a bare this, so the
 * client must outlive them.
 */
#include "Client.h"

#include <algorithm>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/system/system_error.hpp>

#include "ClientLog.h"
#include "FrameHeader.h"
#include "JsonCmdHandler.h"

namespace asio = boost::asio;
using boost::system::error_code;

Client::Client(asio::io_service& io, const Endpoints& endpoints, Work& work, const std::string& base_dir)
    : io(io), strand(io), command_strand(io), socket(io), work(work), base_dir(base_dir)
{
    read_msg.data.assign(header_length, 0);
    do_connect(endpoints);
}

Client::~Client()
{
    // Stopped first, while the members that a script job reaches through this still exist.
    script_thread.stop();
    error_code ignored;
    socket.close(ignored);
}

void Client::do_connect(const Endpoints& endpoints)
{
    asio::async_connect(socket, endpoints,
                        asio::bind_executor(strand, [this](const error_code& ec, const asio::ip::tcp::endpoint&) {
                            on_connect(ec);
                        }));
}

void Client::on_connect(const error_code& ec)
{
    if (ec) {
        close();
        return;
    }
    // A reply goes out at once, not held back until the front end has
    // acknowledged the one before it.
    error_code ignored;
    socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    do_read_header();
}

void Client::do_read_header()
{
    client_log("do_read_header 1: ");
    read_msg.data.assign(header_length, 0);
    asio::async_read(socket, asio::buffer(read_msg.data),
                     asio::bind_executor(strand, [this](const error_code& ec, std::size_t) { on_read_header(ec); }));
}

void Client::on_read_header(const error_code& ec)
{
    const uint32_t length = decode_header(read_msg.data.data());
    client_log("do_read_header 2: ", std::to_string(length));
    if (length == 0)
        client_log("!!!!!!!!!!!! decode_header failed ");
    if (!ec && length != 0) {
        body_length = length;
        do_read_body();
        return;
    }
    client_log("do_read_header CLOSE ");
    close();
}

void Client::do_read_body()
{
    client_log("do_read_body 1: ");
    read_body_part();
}

void Client::read_body_part()
{
    const std::size_t have = body.size();
    // The buffer at most doubles after the first part, so a large announced length costs no memory
    // until bytes arrive. A body of 200 KiB is read as 64, 64 and 72 KiB.
    const std::size_t part = std::min(body_length - have, std::max(first_body_part, have));
    try {
        body.resize(have + part);
    } catch (const std::bad_alloc&) {
        // No room for the body: the connection cannot go on.
        client_log("do_read_body CLOSE ");
        close();
        return;
    }
    asio::async_read(socket, asio::buffer(&body[have], part),
                     asio::bind_executor(strand, [this](const error_code& ec, std::size_t) { on_read_body_part(ec); }));
}

void Client::on_read_body_part(const error_code& ec)
{
    if (ec) {
        client_log("do_read_body CLOSE ");
        close();
        return;
    }
    if (body.size() < body_length)
        read_body_part();
    else
        on_read_body();
}

void Client::on_read_body()
{
    // The body leaves with its command; the next one starts from nothing.
    std::string received = std::move(body);
    // read_body_part takes body.size() as the number of bytes that have arrived, and a moved-from
    // string has no guaranteed size.
    body = std::string();
    client_log("do_read_body 2 received cmd blk: ", received);
    if (handle_cmd(std::move(received)))
        do_read_header();
}

bool Client::handle_cmd(std::string body)
{
    if (body == "terminate") {
        close();
        return false;
    }
    // Posted rather than run here, so that the next header can be read while this command is being
    // handled.
    asio::post(command_strand, [this, body = std::move(body)]() mutable { run_command(std::move(body)); });
    return true;
}

void Client::run_command(std::string body)
{
    try {
        auto handler = std::make_shared<JsonCmdHandler>(
            std::move(body), [this](const std::string& reply) { send(reply); }, base_dir, [this] { wait_for_room(); });
        if (!handler->runs_script())
            return;
        // The job shares ownership of the handler, which keeps it alive until its script has run.
        // A standard exception from the script is logged inside the job.
        script_thread.post([handler]() mutable {
            try {
                handler->run_script();
            } catch (const std::exception& e) {
                client_log("Exception: ", e.what());
            }
            // Reached after a logged failure too, so this reference is gone before the job
            // returns.
            handler.reset();
        });
    } catch (const std::exception& e) {
        client_log("Exception: ", e.what());
    }
}

void Client::send(const std::string& body)
{
    std::string frame = encode_header(body);
    if (frame.empty())
        client_log("reply dropped, body of " + std::to_string(body.size()) + " bytes is too large to send");
    deliver(ClientMessage(std::move(frame)));
}

void Client::deliver(ClientMessage msg)
{
    client_log("deliver message: ", msg.text);
    bool was_empty;
    {
        std::lock_guard<std::mutex> lock(output_mutex);
        if (closed)
            return;
        // A queue that is not empty already has a write pending or running, and its on_write will
        // pick this frame up. A second async_write at the same time could mix the bytes of two
        // frames.
        was_empty = write_msgs.empty();
        // Counted before the move below empties msg.
        queued_bytes += msg.data.size();
        write_msgs.push_back(std::move(msg));
    }
    if (was_empty)
        asio::post(strand, [this] { do_write(); });
}

void Client::wait_for_room()
{
    std::unique_lock<std::mutex> lock(output_mutex);
    // The limit is tested before a report is queued, not after. With exactly 8388608 bytes queued
    // the wait ends, and the next report may take the total above the limit.
    room.wait(lock, [this] { return closed || queued_bytes <= max_queued_reply_bytes; });
}

void Client::do_write()
{
    // All frames queued by now leave in one gathered write. They stay in
    // place until it completes; only on_write removes them.
    frames_in_write.clear();
    write_buffers.clear();
    {
        std::lock_guard<std::mutex> lock(output_mutex);
        // With 300 frames queued, this write takes 256 and the one that on_write starts takes the
        // other 44, plus what has been added by then up to the limit.
        const std::size_t count = std::min(write_msgs.size(), max_frames_per_write);
        for (std::size_t i = 0; i < count; ++i) {
            // These pointers and the buffers outlive the lock: appending to a std::deque moves no
            // element, so deliver may add frames during the write. A std::vector would not allow
            // that.
            frames_in_write.push_back(&write_msgs[i]);
            write_buffers.push_back(asio::buffer(write_msgs[i].data));
        }
    }
    for (const ClientMessage* frame : frames_in_write)
        client_log("do_write 1 ", frame->text);
    asio::async_write(socket, write_buffers,
                      asio::bind_executor(strand, [this](const error_code& ec, std::size_t) { on_write(ec); }));
}

void Client::on_write(const error_code& ec)
{
    if (ec) {
        client_log("do_write CLOSE ");
        close();
        return;
    }
    // Logged before the frames are popped, while the pointers are valid, and outside output_mutex,
    // which client_log may lock itself.
    for (const ClientMessage* frame : frames_in_write)
        client_log("do_write 2 ", frame->text);
    bool more;
    {
        std::lock_guard<std::mutex> lock(output_mutex);
        for (std::size_t i = 0; i < frames_in_write.size(); ++i) {
            queued_bytes -= write_msgs.front().data.size();
            write_msgs.pop_front();
        }
        more = !write_msgs.empty();
    }
    room.notify_all();
    if (more)
        do_write();
}

void Client::close()
{
    client_log("CLOSING...");
    {
        std::lock_guard<std::mutex> lock(output_mutex);
        // Set under the lock so that a thread in wait_for_room cannot test the flag and then miss
        // the notification. It comes before script_thread.stop() so that a script waiting for room
        // is released first.
        closed = true;
    }
    room.notify_all();
    error_code ec;
    socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    socket.close(ec);
    if (ec)
        throw boost::system::system_error(ec, "close");
    io.stop();
    script_thread.stop();
    work.reset();
    client_log("IO SERVICE STOPPED...");
}
