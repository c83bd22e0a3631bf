// The network side of flashhost: connects to the front end, reads framed
// commands and writes framed replies, one at a time and in delivery order.
//
// Every socket operation (connect, read and write starts and completions,
// shutdown, close) runs on one strand, so the two I/O workers never touch
// the socket at the same time. Command jobs run on a second strand, one after
// the other in the order the commands arrived, so their scripts reach the
// script thread in that order too. The write queue is shared with the command
// jobs and the script thread under output_mutex.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include <boost/asio/io_service.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>

#include "ClientMessage.h"
#include "ScriptThread.h"

class Client {
public:
    using Endpoints = boost::asio::ip::tcp::resolver::results_type;
    using Work = std::unique_ptr<boost::asio::io_service::work>;

    // Starts connecting to the first endpoint that accepts and returns at once.
    Client(boost::asio::io_service& io, const Endpoints& endpoints, Work& work, const std::string& base_dir);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // One received body: "terminate" closes (false: reading stops); anything
    // else is posted as a command job (true).
    bool handle_cmd(const std::string& body);
    // Queues one frame for writing; from any thread.
    void deliver(ClientMessage msg);
    // Shuts the connection, stops the event loop and the script thread and
    // releases the work guard; may run more than once.
    void close();

private:
    void do_connect(const Endpoints& endpoints);
    void on_connect(const boost::system::error_code& ec);
    void do_read_header();
    void on_read_header(const boost::system::error_code& ec);
    void do_read_body();
    void on_read_body(const boost::system::error_code& ec);
    void do_write();
    void on_write(const boost::system::error_code& ec);
    void run_command(const std::string& body);
    void send(const std::string& body);

    boost::asio::io_service& io;
    boost::asio::io_service::strand strand;
    boost::asio::io_service::strand command_strand;
    boost::asio::ip::tcp::socket socket;
    ClientMessage read_msg;
    std::deque<ClientMessage> write_msgs;
    Work& work;
    std::string base_dir;
    // Last, so that it is joined (a running script finishes) before the rest
    // of the client goes away.
    ScriptThread script_thread;
};
