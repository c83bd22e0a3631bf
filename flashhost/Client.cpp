#include "Client.h"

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
    if (ec)
        close();
    else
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
    client_log("do_read_header 2: " + std::to_string(length));
    if (length == 0)
        client_log("!!!!!!!!!!!! decode_header failed ");
    if (!ec && length != 0) {
        try {
            read_msg.data.assign(length, 0);
        } catch (const std::bad_alloc&) {
            // No buffer for the announced body: the connection cannot go on.
            client_log("do_read_header CLOSE ");
            close();
            return;
        }
        do_read_body();
        return;
    }
    client_log("do_read_header CLOSE ");
    close();
}

void Client::do_read_body()
{
    client_log("do_read_body 1: ");
    asio::async_read(socket, asio::buffer(read_msg.data),
                     asio::bind_executor(strand, [this](const error_code& ec, std::size_t) { on_read_body(ec); }));
}

void Client::on_read_body(const error_code& ec)
{
    if (ec) {
        client_log("do_read_body CLOSE ");
        close();
        return;
    }
    std::string body(read_msg.data.begin(), read_msg.data.end());
    client_log("do_read_body 2 received cmd blk: " + body);
    if (handle_cmd(body))
        do_read_header();
}

bool Client::handle_cmd(const std::string& body)
{
    if (body == "terminate") {
        close();
        return false;
    }
    asio::post(command_strand, [this, body] { run_command(body); });
    return true;
}

void Client::run_command(const std::string& body)
{
    try {
        auto handler = std::make_shared<JsonCmdHandler>(body, [this](const std::string& reply) { send(reply); }, base_dir);
        if (!handler->runs_script())
            return;
        script_thread.post([handler]() mutable {
            try {
                handler->run_script();
            } catch (const std::exception& e) {
                client_log("Exception: " + std::string(e.what()));
            }
            handler.reset();
        });
    } catch (const std::exception& e) {
        client_log("Exception: " + std::string(e.what()));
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
    client_log("deliver message: " + msg.text);
    bool was_empty;
    {
        std::lock_guard<std::mutex> lock(output_mutex);
        was_empty = write_msgs.empty();
        write_msgs.push_back(std::move(msg));
    }
    if (was_empty)
        asio::post(strand, [this] { do_write(); });
}

void Client::do_write()
{
    const ClientMessage* front;
    {
        std::lock_guard<std::mutex> lock(output_mutex);
        front = &write_msgs.front();
    }
    // The front frame stays in place until its write completes; only on_write
    // removes it.
    client_log("do_write 1 " + front->text);
    asio::async_write(socket, asio::buffer(front->data),
                      asio::bind_executor(strand, [this](const error_code& ec, std::size_t) { on_write(ec); }));
}

void Client::on_write(const error_code& ec)
{
    if (ec) {
        client_log("do_write CLOSE ");
        close();
        return;
    }
    const ClientMessage* front;
    {
        std::lock_guard<std::mutex> lock(output_mutex);
        front = &write_msgs.front();
    }
    client_log("do_write 2 " + front->text);
    bool more;
    {
        std::lock_guard<std::mutex> lock(output_mutex);
        write_msgs.pop_front();
        more = !write_msgs.empty();
    }
    if (more)
        do_write();
}

void Client::close()
{
    client_log("CLOSING...");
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
