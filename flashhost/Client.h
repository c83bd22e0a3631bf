// The network side of flashhost: connects to the front end, reads framed
// commands and writes framed replies in delivery order.
//
// Every socket operation (connect, read and write starts and completions,
// shutdown, close) runs on one strand, so the two I/O workers never touch
// the socket at the same time. Command jobs run on a second strand, one after
// the other in the order the commands arrived, so their scripts reach the
// script thread in that order too. The write queue is shared with the command
// jobs and the script thread under output_mutex.
//
// Memory follows what arrives and what the front end reads: a body buffer
// grows as the body's bytes arrive and leaves with the body; a script's
// progress and message reports wait while more than max_queued_reply_bytes
// are queued, until the front end has read (the ends of commands never wait,
// so "set_cancel" and "terminate" are still served).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_service.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>

#include "ClientMessage.h"
#include "ScriptThread.h"

class Client {
public:
    using Endpoints = boost::asio::ip::tcp::resolver::results_type;
    using Work = std::unique_ptr<boost::asio::io_service::work>;

    // Replies queued beyond this make the script's reports wait.
    static constexpr std::size_t max_queued_reply_bytes = 8 * 1024 * 1024;
    // The first part of a body that is read; each later part is as large as
    // what has arrived so far.
    static constexpr std::size_t first_body_part = 64 * 1024;
    // The most frames that one gathered write takes from the queue.
    static constexpr std::size_t max_frames_per_write = 256;

    // Starts connecting to the first endpoint that accepts and returns at once.
    Client(boost::asio::io_service& io, const Endpoints& endpoints, Work& work, const std::string& base_dir);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // One received body: "terminate" closes (false: reading stops); anything
    // else is posted as a command job (true).
    bool handle_cmd(std::string body);
    // Queues one frame for writing; from any thread. Once the client has
    // closed, the frame is logged and dropped: it could never be written.
    void deliver(ClientMessage msg);
    // Returns once no more than max_queued_reply_bytes are queued, or at once
    // when the client has closed; from any thread but the I/O workers.
    void wait_for_room();
    // Shuts the connection, stops the event loop and the script thread and
    // releases the work guard; may run more than once.
    void close();

private:
    void do_connect(const Endpoints& endpoints);
    void on_connect(const boost::system::error_code& ec);
    void do_read_header();
    void on_read_header(const boost::system::error_code& ec);
    void do_read_body();
    void read_body_part();
    void on_read_body_part(const boost::system::error_code& ec);
    void on_read_body();
    void do_write();
    void on_write(const boost::system::error_code& ec);
    void run_command(std::string body);
    void send(const std::string& body);

    boost::asio::io_service& io;
    boost::asio::io_service::strand strand;
    boost::asio::io_service::strand command_strand;
    boost::asio::ip::tcp::socket socket;
    // The header being received.
    ClientMessage read_msg;
    // The body being received and the length its header announced.
    std::string body;
    std::size_t body_length = 0;
    // Under output_mutex: the frames to write (the first frames_in_write of
    // them are being written), their bytes, and whether the client closed.
    std::deque<ClientMessage> write_msgs;
    std::size_t queued_bytes = 0;
    bool closed = false;
    std::condition_variable room;
    // On the strand: the frames and buffers of the write in progress.
    std::vector<const ClientMessage*> frames_in_write;
    std::vector<boost::asio::const_buffer> write_buffers;
    Work& work;
    std::string base_dir;
    // Last, so that it is joined (a running script finishes) before the rest
    // of the client goes away.
    ScriptThread script_thread;
};
